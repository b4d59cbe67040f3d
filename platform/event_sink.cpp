// Event lines into a file or syslog, with message texts read from the message file
// that the source registered.
#include "platform/event_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/local_time.h"
#include "platform/message_table.h"
#include "platform/registry_store.h"
#include "platform/regular_file.h"
#include "platform/user_sid.h"

// Turns reported events into single text lines, for a file opened with the source or for syslog.
// Reporting looks up the registered message file by source name, fetches the message and category
// texts from it, puts in the insertion strings and escapes control bytes in the message before
// choosing the output. The descriptor fixed at opening makes that choice for the source's whole
// life. The caller owns the source and must end its use with the close call, which also closes the
// file.
struct PlatformEventSource {
  std::string name;
  int fd;  // -1: syslog
};

namespace {

// Passing one byte less than the buffer holds keeps room for the terminator written at path[size].
// An empty result stands for "nothing registered", and the report then falls back to the raw
// strings.
std::string RegisteredMessageFile(const std::string& source) {
  char key[512];
  snprintf(key, sizeof key, ORVA_EVENTLOG_KEY_FORMAT, source.c_str());
  char path[4096];
  uint32_t size = sizeof path - 1;
  uint32_t type = 0;
  if (!PlatformRegGetValue(RegRootLocalMachine, key, "EventMessageFile", &type, path, &size)) return "";
  path[size] = 0;
  return path;  // a stored terminator ends the text early, as it should
}

// Works in one pass over the message, so a "%1" inside an insertion string is not expanded again.
// Only one digit is read: "%12" becomes the first string followed by "2". "%0" and a lone "%" stay
// as they are.
std::string Substitute(const std::string& text, const char* const* strings, int count) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      int n = text[i + 1] - '1';
      // A placeholder beyond the count, or one whose string is null, vanishes: with two strings
      // "%3" yields nothing.
      out += n < count && strings[n] ? strings[n] : "";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every control byte (below 0x20, and 0x7F) written as an escape: an insertion text
// can neither end the event's line nor send terminal sequences to whoever reads it.
std::string OneLine(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reading the bytes as unsigned keeps UTF-8 bytes from 0x80 up out of the control range; as
  // negative values they would compare below 0x20.
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // The high half of the byte comes first: 0x1B gives 1 and B, written as \x1B.
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string StripLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

const char* TypeName(uint16_t type) {
  switch (type) {
    case EventTypeError: return "Error";
    case EventTypeWarning: return "Warning";
    // Takes EventTypeInformation and also any value outside the enum.
    default: return "Information";
  }
}

}  // namespace

PlatformEventSource* PlatformEventSourceOpen(const char* sourceName) {
  if (!sourceName || !*sourceName) {
    PlatformSetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  int fd = -1;
  const char* file = getenv("ORVA_EVENTLOG_FILE");
  if (file && *file) {
    // O_APPEND places each write at the current end of the file, so several sources can share it.
    // A file that cannot be opened fails the call; there is no fallback to syslog.
    fd = PlatformOpenRegularNoFollow(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644, nullptr);
    if (fd < 0) {
      PlatformSetLastErrorFromErrno();
      return nullptr;
    }
  }
  return new PlatformEventSource{sourceName, fd};
}

int PlatformEventSourceReport(PlatformEventSource* source, uint16_t type, uint16_t category, uint32_t id,
                              const void* sid, size_t sidSize, const char* const* strings, int stringCount) {
  if (!source) {
    PlatformSetLastError(kErrorInvalidHandle);
    return 0;
  }
  std::string messageFile = RegisteredMessageFile(source->name);
  std::string text;
  if (!messageFile.empty() && PlatformMessageText(messageFile.c_str(), id, MessageLanguageEnglish, text)) {
    // The line end is stripped before the strings go in, so a line break at the end of an
    // insertion string survives here and is escaped later.
    text = Substitute(StripLineEnd(text), strings, stringCount);
  } else {
    text = "(no message text)";
    for (int i = 0; i < stringCount; ++i) text += std::string(" ") + (strings[i] ? strings[i] : "");
  }
  std::string categoryText;
  // The category number serves as a message id in the same file; without a text for it the number
  // itself is printed.
  if (messageFile.empty() ||
      !PlatformMessageText(messageFile.c_str(), category, MessageLanguageEnglish, categoryText)) {
    categoryText = std::to_string(category);
  }
  std::string user = sid ? PlatformSidToText(sid, sidSize) : "";
  char head[256];
  // The event number is the low 16 bits of the id: 0xC0000102 prints as event=258 id=0xC0000102.
  snprintf(head, sizeof head, "%s category=%s event=%u id=0x%08X user=%s: ", TypeName(type),
           StripLineEnd(categoryText).c_str(), id & 0xFFFFu, id, user.empty() ? "-" : user.c_str());
  std::string body = std::string(head) + OneLine(text);

  if (source->fd < 0) {
    int priority = type == EventTypeError ? LOG_ERR : type == EventTypeWarning ? LOG_WARNING : LOG_INFO;
    PlatformSyslog(source->name.c_str(), LOG_PID, LOG_USER, priority, body.c_str());
    // syslog returns no result, so this path cannot report a failed delivery.
    return 1;
  }
  time_t now = static_cast<time_t>(PlatformWallSeconds());
  struct tm lt;
  PlatformLocalTime(now, &lt);
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
  snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
           lt.tm_hour, lt.tm_min, lt.tm_sec);
  std::string line = stamp + source->name + " " + body + "\n";
  ssize_t wrote = write(source->fd, line.data(), line.size());
  if (wrote != static_cast<ssize_t>(line.size())) {
    // A short write leaves errno unset, so it is reported as a full disk; the part already written
    // stays in the file.
    if (wrote < 0) PlatformSetLastErrorFromErrno(); else PlatformSetLastError(kErrorDiskFull);
    return 0;
  }
  return 1;
}

void PlatformEventSourceClose(PlatformEventSource* source) {
  if (!source) return;
  if (source->fd >= 0) close(source->fd);
  delete source;
}
