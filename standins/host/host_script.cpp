// Reading script lines into the telephony script of a dialog.
#include "standins/host/host_script.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

const char* const kFaxFormats[4] = {"sff", "pdf", "tif", "png"};
// The longest a send may stay on the line by the script: an hour.
constexpr long long kMaxHoldMs = 60LL * 60 * 1000;

// Reads "ok" / "fail <cause>" and the named options after it into *outcome.
bool ParseOutcome(const std::vector<std::string>& words, ScriptOutcome* outcome, std::string* error) {
  if (words.size() < 2 || (words[1] != "ok" && words[1] != "answered" && words[1] != "fail")) {
    *error = "expected ok or fail after " + words[0];
    return false;
  }
  outcome->ok = words[1] != "fail";
  size_t i = 2;
  bool ok = true;
  if (!outcome->ok) {
    if (i >= words.size()) {
      *error = "fail needs a cause";
      return false;
    }
    outcome->cause = static_cast<int32_t>(HostParseNumber(words[i++], &ok));
    if (!ok) {
      *error = "bad cause " + words[i - 1];
      return false;
    }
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
    if (i + 1 >= words.size()) {
      *error = "option " + name + " needs a value";
      return false;
    }
    const std::string& value = words[++i];
    if (name == "station") {
      outcome->station = value;
      continue;
    }
    long long number = HostParseNumber(value, &ok);
    if (!ok) {
      *error = "bad number " + value;
      return false;
    }
    if (name == "cause") {
      outcome->cause = static_cast<int32_t>(number);
    } else if (name == "rate") {
      outcome->rate = static_cast<uint16_t>(number);
    } else if (name == "pages") {
      outcome->pages = static_cast<uint16_t>(number);
    } else if (name == "hold" && words[0] == "sendfax") {
      if (number < 0 || number > kMaxHoldMs) {
        *error = "hold " + value + " is out of range: 0 to " + std::to_string(kMaxHoldMs) + " milliseconds";
        return false;
      }
      outcome->holdMs = static_cast<int32_t>(number);
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }
  return true;
}

bool ParseRecording(const std::vector<std::string>& words, const std::string& baseDir,
                    ScriptRecording* recording, std::string* error) {
  bool ok = true;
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
    long long number = HostParseNumber(value, &ok);
    if (!ok || number < 0) {
      *error = "bad number " + value;
      return false;
    }
    if (name == "tone") {
      recording->toneMs = static_cast<int>(number * 1000);
    } else if (name == "tone-ms") {
      recording->toneMs = static_cast<int>(number);
    } else if (name == "hangup") {
      recording->hangUpAfterMs = static_cast<int>(number);
    } else {
      *error = "unknown record option " + name;
      return false;
    }
  }
  return true;
}

}  // namespace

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
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

std::vector<std::string> HostSplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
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

long long HostParseNumber(const std::string& text, bool* ok) {
  // The base is chosen here, never by strtoll: a leading zero stays decimal ("010" is
  // ten, "09" is nine), as a phone number or a count of seconds is written.
  size_t digits = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  int base = 10;
  if (text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X')) {
    base = 16;
    digits += 2;
  }
  *ok = digits < text.size();
  for (size_t i = digits; *ok && i < text.size(); ++i) {
    *ok = base == 16 ? isxdigit(static_cast<unsigned char>(text[i])) != 0 : (text[i] >= '0' && text[i] <= '9');
  }
  if (!*ok) return 0;
  errno = 0;
  long long value = strtoll(text.c_str(), nullptr, base);
  *ok = errno == 0;
  return *ok ? value : 0;
}

std::string HostResolvePath(const std::string& baseDir, const std::string& path) {
  if (path.empty() || path[0] == '/' || baseDir.empty()) return path;
  return baseDir + "/" + path;
}

int HostScriptAddLine(HostScript* script, const std::string& line, const std::string& baseDir,
                      std::string* error) {
  std::vector<std::string> words = HostSplitWords(line);
  if (words.empty()) return 1;
  const std::string& verb = words[0];
  bool ok = true;
  if (verb == "key" || verb == "keys") {
    if (words.size() != 2 || words[1].empty()) {
      *error = "key needs the keys pressed";
      return 0;
    }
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
    if (!ParseRecording(words, baseDir, &recording, error)) return 0;
    script->recordings.push_back(recording);
    return 1;
  }
  if (verb == "dial" || verb == "connect" || verb == "sendfax" || verb == "print") {
    ScriptOutcome outcome;
    if (!ParseOutcome(words, &outcome, error)) return 0;
    auto& queue = verb == "dial"      ? script->dials
                  : verb == "connect" ? script->connects
                  : verb == "sendfax" ? script->faxSends
                                      : script->prints;
    queue.push_back(outcome);
    return 1;
  }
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
    script->faxPages = static_cast<int>(HostParseNumber(words[1], &ok));
    if (!ok || script->faxPages < 0) *error = "bad page count";
    return ok ? 1 : 0;
  }
  if (verb == "alloc-limit" && words.size() == 2) {
    script->allocLimit = static_cast<int>(HostParseNumber(words[1], &ok));
    if (!ok || script->allocLimit < 0) *error = "alloc-limit needs a count of blocks";
    return ok && script->allocLimit >= 0 ? 1 : 0;
  }
  if (verb == "abort" && words.size() == 3 && words[1] == "after") {
    ScriptAbort abort;
    abort.afterMs = static_cast<int>(HostParseNumber(words[2], &ok));
    if (!ok || abort.afterMs < 0) {
      *error = "abort after needs milliseconds";
      return 0;
    }
    script->aborts.push_back(abort);
    return 1;
  }
  if (verb == "abort" && words.size() == 4 && words[1] == "at") {
    ScriptAbort abort;
    abort.slot = words[2];
    abort.count = static_cast<int>(HostParseNumber(words[3], &ok));
    if (!ok || abort.count < 1) {
      *error = "abort at needs a slot name and a call count from 1";
      return 0;
    }
    script->aborts.push_back(abort);
    return 1;
  }
  *error = "unknown script line: " + line;
  return 0;
}
