// The part of a run of samples that silence trimming keeps: the loud part with half a
// second of margin each side, found by reading inward from both ends. Shared by
// trimming a file and converting with trimming.
#include "dialog/framework/audio/audio_internal.h"

void AudioFindKeptRange(const uint8_t* data, uint64_t size, AudioFormat format, int threshold, uint64_t* begin,
                        uint64_t* end) {
  int32_t bytesPerSample = 0;
  AudioSampleReader read = AudioGetReader(format, &bytesPerSample);
  uint64_t step = static_cast<uint64_t>(bytesPerSample);
  uint64_t whole = size - size % step;  // a partial sample at the end is never read
  // The first loud sample from the front, the last from the back: the quiet ends are
  // all that is read when the sound is loud in between.
  uint64_t first = 0;
  while (first < whole && !AudioSampleIsLoud(read(data + first), threshold)) first += step;
  if (first == whole) {
    *begin = *end = 0;
    return;
  }
  uint64_t last = whole - step;
  while (!AudioSampleIsLoud(read(data + last), threshold)) last -= step;
  uint64_t margin = static_cast<uint64_t>(AudioFormatKhz(format)) * step * 500;
  *begin = first > margin ? first - margin : 0;
  *end = size - last > margin ? last + margin : size;
}
