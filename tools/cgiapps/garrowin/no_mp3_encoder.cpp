// garrowin writes 16-bit prompts only, so it carries no MP3 encoder: these take the
// place of the audio library's encoder (and of the loading of its shared library) and
// answer as a machine without one does.
#include "dialog/framework/audio.h"
#include "dialog/framework/audio/audio_internal.h"

Mp3Stream* Mp3StreamOpen(AudioFormat) { return nullptr; }
int Mp3StreamEncode(Mp3Stream*, const int16_t*, int32_t, const Mp3Output&) { return 0; }
int Mp3StreamFinish(Mp3Stream*, const Mp3Output&) { return 0; }
void Mp3StreamClose(Mp3Stream*) {}
uint8_t* Mp3Encode(const int16_t*, AudioFormat, int32_t, int32_t* byteCount) {
  if (byteCount) *byteCount = 0;
  return nullptr;
}
