// Trimming and converting the adapter's output; a WAV file is made plain samples
// first, since the trim reads only raw sample files.
#include "tools/cgiapps/brenwick/speech_conversion.h"

namespace {

constexpr AudioFormat kPcm16Encoding = kAudioEncodingPcm16 << 8;

}  // namespace

int SpeechConvertToPrompt(const char* dest, const char* speechPath, AudioFormat format, int16_t threshold) {
  if (format == kAudioFormatFromWavHeader) {
    AudioFormat wav = WavReadHeader(speechPath, nullptr);
    if (wav == 0) return 0;
    format = static_cast<AudioFormat>(kPcm16Encoding | AudioFormatKhz(wav));
    if (!AudioConvertFile(speechPath, format, speechPath, kAudioFormatFromWavHeader)) return 0;
  }
  AudioTrimSilence(speechPath, format, threshold);  // untrimmed speech is still a prompt
  return AudioConvertFile(dest, kAudioFormatPcm8k, speechPath, format);
}
