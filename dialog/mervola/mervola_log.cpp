// The call-through dialog's rows in the call log: one row per dialog and one more for
// each later target, each saying whether the dialog was an incoming call or a callback.
#include <stdarg.h>
#include <string.h>

#include "common/strings.h"
#include "dialog/framework/call_log.h"
#include "dialog/framework/contacts.h"
#include "dialog/mervola/mervola_dialog.h"

int32_t MervolaLog(DialogContext* ctx, int32_t sortid, const char* number, const char* format, ...) {
  // The row belongs to no user; the contact only carries the target as phone_local.
  ContactRecord target;
  memset(&target, 0, sizeof target);
  if (number) StrLCopy(target.phone_int, number, sizeof target.phone_int);
  va_list args;
  va_start(args, format);
  int32_t key = LogfileWriteResultV(ctx, sortid, &target, ctx->Incoming ? MervolaRowIncoming : MervolaRowCallback,
                                    format, args, 1);
  va_end(args);
  return key;
}
