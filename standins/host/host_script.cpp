// Reading script lines into the telephony script of a dialog.
#include "standins/host/host_script.h"

#include <limits.h>

namespace {

// Turns one script line at a time into steps of a HostScript. HostScriptAddLine splits the line
// into words, picks the branch by the first word, and hands the longer forms to ParseOutcome or
// ParseRecording, which fill a local value that is queued only after the whole line parsed. Steps
// go to the back of their own queue, so the order of lines of one kind is the order in which they
// are kept. A failing line returns 0 with its reason in *error. HostGlobMatch, HostSplitWords and
// HostResolvePath are also offered to other code.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The position in this array is the index into HostScript::faxFiles and the bit number in
// faxConvertFails, so the order must stay sff 0, pdf 1, tif 2, png 3.
const char* const kFaxFormats[4] = {"sff", "pdf", "tif", "png"};
// The longest a send may stay on the line by the script: an hour.
constexpr long long kMaxHoldMs = 60LL * 60 * 1000;

// The longest tone a recording step names: its milliseconds fit 32 bits. The host writes
// only what the module records, up to its RecordStop, whatever the tone's length.
constexpr int kMaxToneSeconds = INT_MAX / 1000;

// Reads "ok" / "fail <cause>" and the named options after it into *outcome.
bool ParseOutcome(const std::vector<std::string>& words, ScriptOutcome* outcome, std::string* error) {
  // The size is tested first, so words[1] is never read from a line that holds just the verb.
  // "answered" is taken as another word for ok.
  if (words.size() < 2 || (words[1] != "ok" && words[1] != "answered" && words[1] != "fail")) {
    *error = "expected ok or fail after " + words[0];
    return false;
  }
  outcome->ok = words[1] != "fail";
  size_t i = 2;
  long long number;
  if (!outcome->ok) {
    if (i >= words.size()) {
      *error = "fail needs a cause";
      return false;
    }
    // The cause is read by position and i moves past it, so options start after it: "dial fail
    // 0x3491 hangup" stores cause 13457 and goes on at "hangup".
    if (!HostReadNumber(words[i++], words[0] + " fail", INT32_MIN, INT32_MAX, &number, error)) return false;
    outcome->cause = static_cast<int32_t>(number);
  }
  for (; i < words.size(); ++i) {
    const std::string& name = words[i];
    if (name == "hangup") {
      outcome->callerHungUp = true;
      continue;
    }
    if (name == "hires") {
      outcome->highResolution = true;
      continue;
    }
    if (name == "moverequest") {
      outcome->movesRequest = true;
      continue;
    }
    // Flags without a value were handled above, so from here a name must be followed by one. This
    // comes before the name is checked: an unknown word at the end of the line is reported as
    // needing a value.
    if (i + 1 >= words.size()) {
      *error = "option " + name + " needs a value";
      return false;
    }
    const std::string& value = words[++i];
    if (name == "station") {
      outcome->station = value;
      continue;
    }
    // Only sendfax takes hold; after another verb it falls into the unknown option error below.
    bool isHold = name == "hold" && words[0] == "sendfax";
    if (name != "cause" && name != "rate" && name != "pages" && !isHold) {
      *error = "unknown option " + name;
      return false;
    }
    if (isHold) {
      if (!HostReadNumber(value, "hold", 0, kMaxHoldMs, &number, error)) return false;
      outcome->holdMs = static_cast<int32_t>(number);
      continue;
    }
    // A cause may be any signed 32-bit number, while rate and pages must fit their 16-bit fields,
    // which makes the casts below lossless.
    long long max = name == "cause" ? INT32_MAX : UINT16_MAX;
    if (!HostReadNumber(value, words[0] + " " + name, name == "cause" ? INT32_MIN : 0, max, &number, error)) {
      return false;
    }
    if (name == "cause") {
      outcome->cause = static_cast<int32_t>(number);
    } else if (name == "rate") {
      outcome->rate = static_cast<uint16_t>(number);
    } else {
      outcome->pages = static_cast<uint16_t>(number);
    }
  }
  return true;
}

bool ParseRecording(const std::vector<std::string>& words, const std::string& baseDir,
                    ScriptRecording* recording, std::string* error) {
  // Options come in name and value pairs from word 1 on. With "record tone 3 hangup 5000", i is 1
  // and then 3. A bare "record" leaves the defaults: no tone and no hang-up.
  for (size_t i = 1; i < words.size(); i += 2) {
    if (i + 1 >= words.size()) {
      *error = "record option " + words[i] + " needs a value";
      return false;
    }
    const std::string& name = words[i];
    const std::string& value = words[i + 1];
    if (name == "file") {
      recording->soundFile = HostResolvePath(baseDir, value);
      continue;
    }
    if (name != "tone" && name != "tone-ms" && name != "hangup") {
      *error = "unknown record option " + name;
      return false;
    }
    int number;
    // Seconds get the smaller limit because they are multiplied by 1000 below: 2147483 becomes
    // 2147483000, which still fits an int.
    if (!HostReadInt(value, "record " + name, 0, name == "tone" ? kMaxToneSeconds : INT_MAX, &number, error)) {
      return false;
    }
    if (name == "tone") {
      recording->toneMs = number * 1000;
    } else if (name == "tone-ms") {
      // Shares its field with "tone", so when a line names both, the later one counts.
      recording->toneMs = number;
    } else {
      recording->hangUpAfterMs = number;
    }
  }
  return true;
}

}  // namespace

// Walks the text once and goes back only to the latest '*'. For text "abcabd" and pattern "*abd",
// 'c' fails against 'd', so the star takes one more character and matching restarts, until "abd"
// fits at position 3.
bool HostGlobMatch(const char* text, const char* pattern) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text) {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern && LowerAscii(*pattern) == LowerAscii(*text)) {
      ++pattern;
      ++text;
    } else if (star) {
      // Mismatch after a star: let the star swallow one more character and try the rest of the
      // pattern from there.
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The text is used up, so the pattern must be too, apart from trailing stars. An empty text
  // matches "" and "*".
  return *pattern == 0;
}

std::vector<std::string> HostSplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    // A quote counts only at the start of a word. The quotes are dropped, "" gives an empty word,
    // and a missing closing quote takes the rest of the line.
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) end = line.size();
      word = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

std::string HostResolvePath(const std::string& baseDir, const std::string& path) {
  if (path.empty() || path[0] == '/' || baseDir.empty()) return path;
  return baseDir + "/" + path;
}

int HostScriptAddLine(HostScript* script, const std::string& line, const std::string& baseDir,
                      std::string* error) {
  std::vector<std::string> words = HostSplitWords(line);
  // A blank line succeeds and adds nothing.
  if (words.empty()) return 1;
  const std::string& verb = words[0];
  if (verb == "key" || verb == "keys") {
    if (words.size() != 2 || words[1].empty()) {
      *error = "key needs the keys pressed";
      return 0;
    }
    // Each character becomes a step of its own, so "keys 12#" answers three waits for a key.
    for (char c : words[1]) {
      if (!((c >= '0' && c <= '9') || c == '*' || c == '#')) {
        *error = std::string("not a DTMF key: ") + c;
        return 0;
      }
      script->keys.push_back(ScriptKey{ScriptKey::Key, c});
    }
    return 1;
  }
  if (verb == "timeout" || verb == "hangup") {
    script->keys.push_back(ScriptKey{verb == "timeout" ? ScriptKey::Timeout : ScriptKey::HangUp, 0});
    return 1;
  }
  if (verb == "record") {
    ScriptRecording recording;
    // Queued only after every option parsed, so a bad line leaves no half-filled recording.
    if (!ParseRecording(words, baseDir, &recording, error)) return 0;
    script->recordings.push_back(recording);
    return 1;
  }
  if (verb == "dial" || verb == "connect" || verb == "sendfax" || verb == "print") {
    ScriptOutcome outcome;
    if (!ParseOutcome(words, &outcome, error)) return 0;
    // Must stay a reference: with a plain auto the outcome would go into a copy of the queue and
    // be lost.
    auto& queue = verb == "dial"      ? script->dials
                  : verb == "connect" ? script->connects
                  : verb == "sendfax" ? script->faxSends
                                      : script->prints;
    queue.push_back(outcome);
    return 1;
  }
  // A known verb with the wrong number of words fails its condition here and in the branches
  // below, and ends as an unknown script line.
  if (verb == "play-fail" && words.size() == 2) {
    script->playFailPatterns.push_back(words[1]);
    return 1;
  }
  if (verb == "fax-file" && words.size() == 3) {
    for (int bit = 0; bit < 4; ++bit) {
      if (words[1] == kFaxFormats[bit]) {
        script->faxFiles[bit] = HostResolvePath(baseDir, words[2]);
        return 1;
      }
    }
    *error = "fax-file format is one of sff, pdf, tif, png";
    return 0;
  }
  if (verb == "fax-fail" && words.size() >= 2) {
    for (size_t i = 1; i < words.size(); ++i) {
      int bit = 0;
      while (bit < 4 && words[i] != kFaxFormats[bit]) ++bit;
      if (bit < 4) {
        // Sets the bit of the format's position: "fax-fail pdf png" gives 2 | 8 = 10. Several
        // fax-fail lines add up.
        script->faxConvertFails |= 1 << bit;
      } else if (words[i] == "report") {
        script->faxReportFails = true;
      } else {
        *error = "fax-fail takes sff, pdf, tif, png or report";
        return 0;
      }
    }
    return 1;
  }
  if (verb == "fax-pages" && words.size() == 2) {
    return HostReadInt(words[1], "fax-pages", 0, INT_MAX, &script->faxPages, error);
  }
  if (verb == "alloc-limit" && words.size() == 2) {
    return HostReadInt(words[1], "alloc-limit", 0, INT_MAX, &script->allocLimit, error);
  }
  if (verb == "abort" && words.size() == 3 && words[1] == "after") {
    // The slot stays empty and only afterMs is set. The "at" form below does the reverse and
    // leaves afterMs at -1, which tells the two kinds apart.
    ScriptAbort abort;
    if (!HostReadInt(words[2], "abort after", 0, INT_MAX, &abort.afterMs, error)) return 0;
    script->aborts.push_back(abort);
    return 1;
  }
  if (verb == "abort" && words.size() == 4 && words[1] == "at") {
    ScriptAbort abort;
    abort.slot = words[2];
    if (!HostReadInt(words[3], "abort at", 1, INT_MAX, &abort.count, error)) return 0;
    script->aborts.push_back(abort);
    return 1;
  }
  *error = "unknown script line: " + line;
  return 0;
}
