// brenwick: the web server runs it to turn a text into a voice prompt. The speech
// adapter named in the profile speaks the text into a temporary sound file (in a child
// process, within a time-out), which is trimmed and converted into 16-bit linear PCM
// at 8 kHz at the given path and then removed. The answer on standard output is "OK"
// or one error text; the exit code is always 0.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "common/log.h"
#include "common/profile.h"
#include "common/strings.h"
#include "tools/cgiapps/brenwick/speech_child.h"
#include "tools/cgiapps/brenwick/speech_conversion.h"
#include "tools/cgiapps/brenwick/speech_temp_file.h"
#include "tools/cgiapps/brenwick/speech_termination.h"
#include "tools/cgiapps/common/cgi_io.h"
#include "tools/cgiapps/common/cgi_path.h"

namespace {

constexpr size_t kTextSize = 4096;
constexpr size_t kPathSize = 260;
// The adapter's output holds quiet speech; a lower threshold than for uploads.
constexpr int16_t kSpeechSilenceThreshold = 200;

// How long the adapter may take for one text: [tts] timeout, a whole number of
// seconds from 1 to 600; 60 when it is not set, out of range or not a whole number
// ("2x" is no 2).
constexpr int32_t kDefaultSpeechTimeoutSeconds = 60;
constexpr int32_t kLongestSpeechTimeoutSeconds = 600;

uint32_t SpeechTimeoutMs() {
  char text[32];
  ProfileGetString("tts", "timeout", text, sizeof text);
  // A value cut to the buffer is no number this tool takes either.
  bool whole = text[0] != '\0' && strlen(text) < sizeof text - 1;
  int32_t seconds = 0;
  for (const char* p = text; whole && *p; ++p) {
    if (*p < '0' || *p > '9') {
      whole = false;
    } else if (seconds <= kLongestSpeechTimeoutSeconds) {
      seconds = seconds * 10 + (*p - '0');
    }
  }
  if (!whole || seconds < 1 || seconds > kLongestSpeechTimeoutSeconds) seconds = kDefaultSpeechTimeoutSeconds;
  return static_cast<uint32_t>(seconds) * 1000;
}

// Steps from the adapter to the answer text. The speech file goes with the request,
// whatever its outcome.
const char* Speak(char* text, const char* dest) {
  static SpeechOutcome outcome;
  StrUtf8ToLatin1(text);
  SpeechTempFile speech;
  if (!speech.created()) return "Fehler beim Erzeugen der Sprachausgabe";
  outcome = SpeakInChildProcess(text, speech.path(), SpeechTimeoutMs());
  switch (outcome.kind) {
    case kSpeechNotBound:
      return outcome.error;
    case kSpeechTimedOut:
      return "Fehler beim Erzeugen der Sprachausgabe: Timeout \xFC" "berschritten";
    case kSpeechSpoken:
      break;
    default:
      return "Fehler beim Erzeugen der Sprachausgabe";
  }
  if (!SpeechConvertToPrompt(dest, speech.path(), outcome.format, kSpeechSilenceThreshold))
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
  SpeechCatchTermination();
  CgiDiscardInput();
  CgiWriteAnswer(Answer());
  return 0;
}
