// garrowin: the web server runs it when a user uploads a sound file as a voice prompt.
// It converts the upload (a WAV file) into 16-bit linear PCM at 8 kHz at the given
// path, trims the silence at both ends, and answers on standard output and exit code.
// Paths with a ".." step count as missing; an upload that is no regular file is
// refused before anything reads it.
#include "dialog/framework/audio.h"
#include "tools/cgiapps/common/cgi_io.h"
#include "tools/cgiapps/common/cgi_path.h"

namespace {

constexpr int kPathSize = 260;
// The prompt's trimming threshold; fixed, whatever the profile says.
constexpr int16_t kPromptSilenceThreshold = 1500;

enum ExitCode { kExitOk = 0, kExitNoFile = 1, kExitNoDest = 2, kExitConversionFailed = 3 };

}  // namespace

int main() {
  CgiDiscardInput();
  char file[kPathSize];
  char dest[kPathSize];
  if (!CgiReadPathVariable("file", file, sizeof file)) {
    CgiWriteAnswer("Systemfehler: Parameter 'file' fehlt\n");
    return kExitNoFile;
  }
  if (!CgiReadPathVariable("dest", dest, sizeof dest)) {
    CgiWriteAnswer("Systemfehler: Parameter 'dest' fehlt\n");
    return kExitNoDest;
  }
  // Converted and trimmed in memory: the prompt is written once.
  if (!CgiPathIsRegularFile(file) || !AudioConvertFileTrimmed(dest, kAudioFormatPcm8k, file, kAudioFormatFromWavHeader,
                                                              kPromptSilenceThreshold)) {
    CgiWriteAnswer("Konvertierungs- oder Formatfehler\n");
    return kExitConversionFailed;
  }
  CgiWriteAnswer("OK");
  return kExitOk;
}
