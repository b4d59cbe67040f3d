// fuzz-libs: orva_audio
// The WAV header reader on arbitrary bytes: it must stay inside the file and, when it
// accepts one, point at samples that lie inside it.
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
  }
  fclose(stream);
  return 0;
}
