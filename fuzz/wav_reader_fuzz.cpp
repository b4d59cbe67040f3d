// fuzz-libs: orva_audio
// The WAV header reader on arbitrary bytes: it must stay inside the file and, when it
// accepts one, point at samples that lie inside it, with the rate of its header in the
// format's rate byte as it stands (never wrapped round).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "dialog/framework/audio/audio_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!stream) return 0;
  WavInfo info;
  if (WavParseStream(stream, size, &info)) {
    if (info.dataOffset > size || info.dataLength > size - info.dataOffset) abort();
    if (AudioFormatEncoding(info.format) < 1 || AudioFormatEncoding(info.format) > 5) abort();
    if (size < 28) abort();
    uint64_t hz = static_cast<uint64_t>(data[24]) | (static_cast<uint64_t>(data[25]) << 8) |
                  (static_cast<uint64_t>(data[26]) << 16) | (static_cast<uint64_t>(data[27]) << 24);
    if (static_cast<uint64_t>(AudioFormatKhz(info.format)) != (hz + 500) / 1000) abort();
  }
  fclose(stream);
  return 0;
}
