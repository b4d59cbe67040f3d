// The fax reception module's exports: identity, call acceptance and the dialog entry.
#include "common/log.h"
#include "dialog/framework/module_frame.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Faxempfang", 0x00084252)

// Takes a call only for a number with a fax contact; until the contact lookup is in
// place no number has one, so every call is declined.
int32_t StartRequest(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  LogPrintf("%s: no matching phone or fax number", ctx->LineName);
  return StartRequestNotMine;
}

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  return 0;
}
