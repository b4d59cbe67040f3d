// The fax queue dispatcher's exports and its pass: every due job of the send queue is
// handed to the fax-send module through the host, one request in host memory each.
#include <stdio.h>
#include <string.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
#include "common/times.h"
#include "dialog/framework/module_frame.h"
#include "dialog/framework/queue_claim.h"
#include "dialog/framework/sql_literal.h"
#include "dialog/sodramel/sodramel.h"
#include "platform/clock.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Faxwarteschlange", 0x00002810)

int32_t StartRequest(DialogContext*) { return StartRequestTake; }

namespace {

// 1 when the outgoing spool folder holds a place for the job's stored fax.
int StoredFaxMapped(const char* fileName) {
  char virtualPath[300];
  snprintf(virtualPath, sizeof virtualPath, SodramelStoredFaxPath, fileName ? fileName : "");
  char path[260];
  return MapVirtualPath(path, sizeof path, virtualPath) != nullptr;
}

// Reads the claim's row values from the current row of the cursor.
SodramelClaim ClaimOfRow(DialogContext* ctx, DbCursor cursor) {
  SodramelClaim claim;
  const char* guid = ctx->DbGetString(cursor, "guid");
  if (guid) claim.guid = guid;
  claim.status = ctx->DbGetInt(cursor, "status");
  claim.repeatCount = ctx->DbGetInt(cursor, "repeat_count");
  const char* changed = ctx->DbGetString(cursor, "changed");
  claim.changed = changed ? SqlText(changed) : "NULL";
  return claim;
}

// 1 when this pass took the job up, so that no other pass hands it on: the claim
// changed exactly its one row.
int ClaimJob(DialogContext* ctx, SodramelClaim* claim) {
  Time32 now = TimeNow();
  claim->stamp = QueueClaimStamp(now);
  std::string sql = SodramelClaimSql(*claim, now);
  return ctx->DbExec(ctx, sql.c_str()) == 1;
}

// A job the host did not take: its row as it was, due again at once.
void GiveBackJob(DialogContext* ctx, const SodramelClaim& claim) {
  std::string sql = SodramelGiveBackSql(claim);
  if (ctx->DbExec(ctx, sql.c_str()) == 1) {
    LogPrintf("%s: error: job %s not handed on to %s, due again", ctx->LineName, claim.guid.c_str(),
              SodramelSendModule);
  } else {
    LogPrintf("%s: error: job %s neither handed on to %s nor given back: %s", ctx->LineName, claim.guid.c_str(),
              SodramelSendModule, sql.c_str());
  }
}

}  // namespace

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  const Time32 passTime = TimeNow();
  if (ctx->Flags & DialogFlagRequeueUnfinished) ctx->DbExec(ctx, SodramelRequeueSql(passTime).c_str());
  DbCursor cursor = ctx->DbQuery(ctx, SodramelDueSql(passTime).c_str());
  if (cursor == DbCursorFailed) return 0;
  while (ctx->DbFetch(cursor)) {
    if (!StoredFaxMapped(ctx->DbGetString(cursor, "filename"))) continue;
    auto* request = static_cast<JobRequest*>(ctx->Alloc(static_cast<int32_t>(sizeof(JobRequest))));
    if (!request) {
      // The jobs not handed on stay due for the next pass.
      LogPrintf("%s: error: no host memory for a job request, pass ended", ctx->LineName);
      break;
    }
    memset(request, 0, sizeof *request);
    SodramelFillRequest(ctx, cursor, request);
    SodramelClaim claim = ClaimOfRow(ctx, cursor);
    if (claim.guid.empty() || !ClaimJob(ctx, &claim)) continue;
    const char* clientAddress = ctx->DbGetString(cursor, "clientip");
    if (!ctx->StartModule(clientAddress ? clientAddress : SodramelOwnModule, SodramelSendModule, request)) {
      GiveBackJob(ctx, claim);
    }
  }
  ctx->DbClose(cursor);
  PlatformSleepMs(SodramelPassPauseMs);
  return 0;
}
