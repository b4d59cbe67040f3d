// brenwick: the web server runs it to turn a text into a voice prompt. The speech
// adapter named in the profile speaks the text into a temporary sound file, which is
// trimmed and converted into 16-bit linear PCM at 8 kHz at the given path and then
// removed. The answer on standard output is "OK" or one error text; the exit code is
// always 0.
#include <stddef.h>
#include <stdint.h>

#include "common/log.h"
#include "common/strings.h"
#include "tools/cgiapps/brenwick/speech_adapter.h"
#include "tools/cgiapps/brenwick/speech_conversion.h"
#include "tools/cgiapps/brenwick/speech_temp_file.h"
#include "tools/cgiapps/common/cgi_io.h"
#include "tools/cgiapps/common/cgi_path.h"

namespace {

constexpr size_t kTextSize = 4096;
constexpr size_t kPathSize = 260;
// The adapter's output holds quiet speech; a lower threshold than for uploads.
constexpr int16_t kSpeechSilenceThreshold = 200;

// Steps from the loaded adapter to the answer text. The speech file goes with the
// request, whatever its outcome.
const char* Speak(char* text, const char* dest) {
  if (!LoadSpeechAdapter()) return SpeechAdapterError();
  StrUtf8ToLatin1(text);
  SpeechTempFile speech;
  if (!speech.created() || !SpeechAdapterOutput(text, speech.path())) return "Fehler beim Erzeugen der Sprachausgabe";
  if (!SpeechConvertToPrompt(dest, speech.path(), SpeechAdapterAudiotype(), kSpeechSilenceThreshold))
    return "Fehler beim Konvertieren der TTS-Ausgabe";
  return "OK";
}

const char* Answer() {
  static char text[kTextSize];
  char profileName[kPathSize];
  char dest[kPathSize];
  if (!CgiReadVariable("text", text, sizeof text)) {
    const char* given = CgiVariableValue("text");
    return given && *given ? "Text zu lang" : "Parameter 'text' fehlt";
  }
  if (!CgiReadVariable("ZRP_FILENAME", profileName, sizeof profileName)) return "Parameter 'ZRP_FILENAME' fehlt";
  if (!CgiReadPathVariable("dest", dest, sizeof dest)) return "Parameter 'dest' fehlt";
  LogSetMode(LogModeOff);
  return Speak(text, dest);
}

}  // namespace

int main() {
  CgiDiscardInput();
  const char* answer = Answer();
  ReleaseSpeechAdapter();
  CgiWriteAnswer(answer);
  return 0;
}
