// The fax-send module's exports and the course of one request: checks, test mode and
// request dump, login, number check, and the road to mail, queue or direct send.
#include <string.h>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/dorimex/direct_send.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/dorimex/fax_to_mail.h"
#include "dialog/dorimex/login.h"
#include "dialog/dorimex/request_dump.h"
#include "dialog/dorimex/request_text.h"
#include "dialog/dorimex/send_journal.h"
#include "dialog/dorimex/send_queue.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/daily_cleanup.h"
#include "dialog/framework/module_frame.h"
#include "dialog/framework/number_permission.h"
#include "platform/clock.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Faxversand", 0x00304612)

namespace {

template <size_t N>
int StartsWithAny(const char* text, const char* const (&prefixes)[N]) {
  for (const char* prefix : prefixes) {
    if (StrStartsWithNoCase(text, prefix)) return 1;
  }
  return 0;
}

bool QueueRoad(const JobRequest* request) {
  return request->version >= JobVersionQueue && (request->options & JobOptionQueue);
}

// The road of a logged-in request whose target may be dialled: mail, queue or send.
JobStatus SendRequest(DialogContext* ctx, const char* target, int32_t testMode, int32_t toMail,
                      const AccountRecord* account, const JobRequest* entryRequest, const JobRequest* saved) {
  JobRequest* request = ctx->Request;
  if (toMail) {
    request->status = JobStatusTransmitting;
    if (FaxToMail(ctx, account->userid, target, request)) {
      LogPrintf("%s: fax queued to mail service (to %s)", ctx->LineName, target);
      RecordFaxSent(ctx, account, nullptr);
      return JobStatusHandedOn;
    }
    LogPrintf("%s: fax queueing to mail service failed (to %s)", ctx->LineName, target);
    return JobStatusServerConnectError;
  }
  if (QueueRoad(request)) return QueueRequest(ctx, request, account);
  return DirectSend(ctx, target, testMode, account, entryRequest, saved);
}

}  // namespace

int32_t StartRequest(DialogContext*) { return StartRequestTake; }

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  if (!ctx->Request) {
    LogPrintf("%s: error: no data", ctx->LineName);
    return 0;
  }
  JobRequest* entryRequest = ctx->Request;
  JobRequest saved;
  memcpy(&saved, entryRequest, sizeof saved);
  char target[DorimexTargetSize];
  CopyField(target, sizeof target, entryRequest->targetId, sizeof entryRequest->targetId);
  int32_t testMode = StartsWithAny(target, DorimexTestPrefixes);

  if (StartsWithAny(target, DorimexDumpPrefixes)) {
    RequestDump(ctx, ctx->Request);
    ctx->Request->status = JobStatusOk;
    PlatformSleepMs(DorimexEndPauseMs);
    return 0;
  }
  NumberPrefixesReload(ctx);

  AccountRecord account;
  JobStatus refused = LoginRequestUser(ctx, ctx->Request, &account);
  if (refused) {
    ctx->Request->status = refused;
    return 0;
  }
  // A queue request may come without a target: a status or cancel request names its
  // job by guid, a new job without one is refused on the queue road, and a relayed job
  // takes the target stored with it, which was checked when it was queued.
  const bool queueWithoutTarget = !target[0] && QueueRoad(ctx->Request);
  // Test mode spares the check only where the send is simulated: the mail gateway and
  // the queue dial what they are given.
  const int32_t toMail = ConfigLocalGetBool(ctx, account.userid, nullptr, DorimexF2mEnabledLabel);
  const bool simulated = testMode && !toMail && !QueueRoad(ctx->Request);
  if (!simulated && !queueWithoutTarget && !NumberAllowed(ctx, target, &account.allow)) {
    ctx->Request->status = JobStatusForbidden;
    LogPrintf("%s: target number <%s> is forbidden", ctx->LineName, target);
    return 0;
  }

  JobStatus result = SendRequest(ctx, target, testMode, toMail, &account, entryRequest, &saved);
  ctx->Request->status = result;
  DailyCleanup(ctx);
  PlatformSleepMs(DorimexEndPauseMs);
  return 0;
}
