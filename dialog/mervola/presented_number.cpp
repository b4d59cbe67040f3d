// Which number the called party is shown: the caller's own in redirect mode or when the
// line asks for "remote", the line's own setting otherwise, or the default.
#include "common/log.h"
#include "common/strings.h"
#include "dialog/framework/db_text.h"
#include "dialog/mervola/mervola_dialog.h"

void MervolaPresentNumber(MervolaDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  const bool redirect = dialog->record.exec_callback == ExecCallbackRedirect;
  if (redirect || DbTextEqualNoCase(ctx->PresentedNumber, MervolaPresentRemote)) {
    StrLCopy(ctx->PresentedNumber, ctx->CallerNumber, sizeof ctx->PresentedNumber);
    LogPrintf(MERVOLA_LOG_PRESENT_CALLER, ctx->LineName);
  } else if (ctx->PresentedNumber[0]) {
    LogPrintf(MERVOLA_LOG_PRESENT_GIVEN, ctx->LineName, ctx->PresentedNumber);
  } else {
    LogPrintf(MERVOLA_LOG_PRESENT_DEFAULT, ctx->LineName);
  }
}
