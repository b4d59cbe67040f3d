// The call-log row of one callback request: written when the request passes the number
// check and updated with every later result.
#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "dialog/framework/call_log.h"
#include "dialog/quindar/quindar.h"

namespace {

constexpr const char* kRowPrefix = "Quindar";
constexpr size_t kMessageSize = 1024;  // the formatted message, terminator included

}  // namespace

int32_t CallbackLog(DialogContext* ctx, const ContactRecord* contact, int32_t sortid, const char* format, ...) {
  std::string result = kRowPrefix;
  if (format) {
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    result += ": ";
    result += message;
  }
  return LogfileWrite(ctx, sortid, contact, result.c_str(), nullptr, 1);
}
