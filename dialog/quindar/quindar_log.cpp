// The call-log row of one callback request: written when the request passes the number
// check and updated with every later result.
#include <stdarg.h>

#include "dialog/framework/call_log.h"
#include "dialog/quindar/quindar.h"

int32_t CallbackLog(DialogContext* ctx, const ContactRecord* contact, int32_t sortid, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t key = LogfileWriteResultV(ctx, sortid, contact, "Quindar", format, args, 1);
  va_end(args);
  return key;
}
