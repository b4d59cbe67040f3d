// The two kinds of call that reach a fax number: a voice caller is recorded and told
// that this is a fax number; a fax is waited for while the host receives it, judged by
// its end cause and handed to the framework's storing of received faxes.
#include <stdio.h>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/times.h"
#include "dialog/framework/fax_storing.h"
#include "dialog/framework/job_status.h"
#include "dialog/lupesta/lupesta.h"
#include "platform/clock.h"

namespace {

// Low 16 bits of the end causes after which a received fax is complete.
const int32_t kNormalEnds[] = {
    CallCauseNone, CallCauseNet3410, CallCauseNet3458, CallCauseNormalClearing, CallCauseNormalUnspecified,
};

}  // namespace

int LupestaIsNormalEnd(int32_t cause) {
  int32_t low = cause & 0xFFFF;
  for (int32_t normal : kNormalEnds) {
    if (low == normal) return 1;
  }
  return 0;
}

int LupestaIsEarlyRemoteEnd(int32_t cause) {
  return cause == CallCauseFaxRemoteAbort || cause == CallCauseFaxRemoteProcedure;
}

void LupestaVoiceCall(DialogContext* ctx) {
  // The caller's number goes into a file name: it must not reach outside the folder.
  char caller[sizeof ctx->CallerNumber];
  StrLCopy(caller, ctx->CallerNumber, sizeof caller);
  MakeFileNameSafe(caller);
  char path[260];
  snprintf(path, sizeof path, LupestaRecordPathFormat, static_cast<uint32_t>(TimeNow()), caller);
  ctx->RecordStart(ctx, path, 0);
  ctx->Play(ctx, LupestaAnnouncementLead);
  for (int round = 0; round < LupestaAnnouncementRounds; ++round) {
    for (const char* item : LupestaAnnouncementGroup) ctx->Play(ctx, item);
    ctx->WaitPlayed(ctx);
  }
}

void LupestaFaxCall(DialogContext* ctx, const ContactRecord* contacts, int32_t count) {
  while (!__atomic_load_n(&ctx->AbortFlag, __ATOMIC_ACQUIRE)) {
    PlatformSleepMs(LupestaAlivePeriodMs);
    ctx->AliveTime = TimeNow();
  }
  int32_t cause = ctx->EndCause;
  if (LupestaIsEarlyRemoteEnd(cause)) {
    LogPrintf("%s: fax receive warning: early remote hangup, maybe not complete (code %04x)", ctx->LineName,
              static_cast<uint32_t>(cause));
  } else if (!LupestaIsNormalEnd(cause)) {
    LogPrintf("%s: fax receive error: %04x", ctx->LineName, static_cast<uint32_t>(cause));
    return;
  }
  StoreReceivedFax(ctx, 0, contacts, count);
}
