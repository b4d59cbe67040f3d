// The part of a run of samples that silence trimming keeps: the loud part with half a
// second of margin each side. Shared by trimming a file and converting with trimming.
#include "dialog/framework/audio/audio_internal.h"

void AudioFindKeptRange(const uint8_t* data, uint64_t size, AudioFormat format, int threshold, uint64_t* begin,
                        uint64_t* end) {
  int32_t bytesPerSample = 0;
  AudioSampleReader read = AudioGetReader(format, &bytesPerSample);
  uint64_t step = static_cast<uint64_t>(bytesPerSample);
  bool anyLoud = false;
  uint64_t first = 0;
  uint64_t last = 0;
  for (uint64_t offset = 0; offset + step <= size; offset += step) {
    if (!AudioSampleIsLoud(read(data + offset), threshold)) continue;
    if (!anyLoud) first = offset;
    last = offset;
    anyLoud = true;
  }
  if (!anyLoud) {
    *begin = *end = 0;
    return;
  }
  uint64_t margin = static_cast<uint64_t>(AudioFormatKhz(format)) * step * 500;
  *begin = first > margin ? first - margin : 0;
  *end = size - last > margin ? last + margin : size;
}
