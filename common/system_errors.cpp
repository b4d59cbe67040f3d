// Error texts for the log: the English text of a Windows error code, and the log line
// that names a failed system call with its code and text.
#include <stdio.h>

#include "common/log.h"
#include "common/strings.h"
#include "common/system.h"
#include "platform/last_error.h"

namespace {
// A result code of the form 0x8007xxxx wraps a plain error code in its low 16 bits.
constexpr uint32_t kWin32ResultMask = 0xFFFF0000u;
constexpr uint32_t kWin32ResultFacility = 0x80070000u;
}  // namespace

char* SystemErrorText(uint32_t code, char* buf, size_t size) {
  if (!buf) return nullptr;
  const char* text = PlatformErrorText(code);
  if (!text && (code & kWin32ResultMask) == kWin32ResultFacility) text = PlatformErrorText(code & 0xFFFFu);
  StrLCopy(buf, text ? text : "", size);
  StrTrimSpace(buf);
  return buf;
}

void LogSystemError(const char* prefix, uint32_t code) {
  char text[256];
  LogSystemErrorText(prefix, code, SystemErrorText(code, text, sizeof text));
}

void LogSystemErrorText(const char* prefix, uint32_t code, const char* text) {
  if (!prefix) prefix = "";
  if (!text) text = "";
  const char* gap = *text ? " " : "";
  if (code <= 0x80000000u) {
    LogPrintf("%s %u%s%s", prefix, code, gap, text);
  } else {
    LogPrintf("%s %08x%s%s", prefix, code, gap, text);
  }
}
