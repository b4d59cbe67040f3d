// The fax reception module's exports: identity, call acceptance (only calls with a
// contact to receive them) and the dialog of one call to a fax number.
#include "common/log.h"
#include "dialog/framework/daily_cleanup.h"
#include "dialog/framework/module_frame.h"
#include "dialog/lupesta/lupesta.h"
#include "platform/clock.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Faxempfang", 0x00084252)

// Takes the call when at least one contact matches it; declines it otherwise.
int32_t StartRequest(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  ContactRecord contacts[LupestaMaxContacts];
  if (MatchFaxContacts(ctx, contacts, sizeof contacts) > 0) return StartRequestTake;
  LogPrintf("%s: no matching phone or fax number", ctx->LineName);
  return StartRequestNotMine;
}

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  ContactRecord contacts[LupestaMaxContacts];
  int32_t count = MatchFaxContacts(ctx, contacts, sizeof contacts);
  if (ctx->CallType == CallTypeVoice) {
    LupestaVoiceCall(ctx);
  } else if (ctx->CallType == CallTypeFax) {
    if (count == 0) {
      ctx->RejectCall(ctx);
      LogPrintf("%s: error: no matching phone or fax number", ctx->LineName);
    } else {
      LupestaFaxCall(ctx, contacts, count);
    }
  }
  DailyCleanup(ctx);
  PlatformSleepMs(LupestaFinalPauseMs);
  return 0;
}
