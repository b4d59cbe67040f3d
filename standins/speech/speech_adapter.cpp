// The stand-in speech adapter: a library with the four exports that the text-to-speech
// tool binds. It speaks German through espeak-ng and hands back plain 16-bit samples
// at the voice's rate. Its version record says product version 3.0.
#include <stdint.h>

#include "common/version_record.h"
#include "standins/speech/espeak_runner.h"

ORVA_VERSION_RECORD(3, 0, 20, 26, 3, 0, 20, 26);

namespace {

// 16-bit linear PCM (encoding 1) in the high byte, the rate in kHz in the low byte.
constexpr uint16_t kPcm16Encoding = 0x0100;
uint16_t gOutputFormat = kPcm16Encoding | 22;

}  // namespace

#define SPEECH_EXPORT extern "C" __attribute__((visibility("default")))

// Ready when the espeak-ng program is there.
SPEECH_EXPORT int TtsInit() { return EspeakFind(); }

SPEECH_EXPORT void TtsClose() {}

// Speaks text (Latin-1) into the file at path as bare 16-bit samples; nonzero when the
// whole text was spoken.
SPEECH_EXPORT int TtsOutput(const char* text, const char* path) {
  uint32_t hz = 0;
  if (!EspeakSpeak(text, path) || !WavStripToSamples(path, &hz)) return 0;
  uint32_t khz = (hz + 500) / 1000;
  if (khz == 0 || khz > 255) return 0;
  gOutputFormat = static_cast<uint16_t>(kPcm16Encoding | khz);
  return 1;
}

// The format of the last output: 16-bit linear PCM at the voice's rate.
SPEECH_EXPORT uint16_t TtsAudiotype() { return gOutputFormat; }
