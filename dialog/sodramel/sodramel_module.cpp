// The fax queue dispatcher's exports and its pass: every due job of the send queue is
// handed to the fax-send module through the host, one request in host memory each.
#include <stdio.h>
#include <string.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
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
  const char* owner = ctx->DbGetString(cursor, "account");
  if (owner) claim.owner = owner;
  return claim;
}

// Logs the dead claim that taker took over (the claim's time as the row had it).
void LogDeadClaim(DialogContext* ctx, const char* taker, const SodramelClaim& claim) {
  QueueClaimLogDeadTaken(ctx->LineName, taker, claim.guid.c_str(), claim.status,
                         claim.changed == "NULL" ? nullptr : claim.changed.c_str(), claim.owner.c_str());
}

// 1 when this pass took the job up, so that no other pass hands it on: the claim
// changed exactly its one row. A dead claim taken over is logged.
int ClaimJob(DialogContext* ctx, const SodramelClaim& claim) {
  std::string sql = SodramelClaimSql(claim);
  if (ctx->DbExec(ctx, sql.c_str()) != 1) return 0;
  if (QueueClaimIsClaimStatus(claim.status)) LogDeadClaim(ctx, "the pass", claim);
  return 1;
}

// The start-up requeue: jobs left at an in-progress status are due again, dead claims
// one by one (each logged), live claims stay with their sends.
void RequeueUnfinished(DialogContext* ctx) {
  DbCursor cursor = ctx->DbQuery(ctx, SodramelDeadClaimsSql().c_str());
  if (cursor != DbCursorFailed) {
    while (ctx->DbFetch(cursor)) {
      SodramelClaim claim = ClaimOfRow(ctx, cursor);
      if (claim.guid.empty()) continue;
      if (ctx->DbExec(ctx, SodramelRequeueDeadSql(claim).c_str()) == 1) {
        LogDeadClaim(ctx, "the start-up requeue", claim);
      }
    }
    ctx->DbClose(cursor);
  }
  ctx->DbExec(ctx, SodramelRequeueSql().c_str());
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
  if (ctx->Flags & DialogFlagRequeueUnfinished) RequeueUnfinished(ctx);
  DbCursor cursor = ctx->DbQuery(ctx, SodramelDueSql().c_str());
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
    if (claim.guid.empty() || !ClaimJob(ctx, claim)) continue;
    const char* clientAddress = ctx->DbGetString(cursor, "clientip");
    if (!ctx->StartModule(clientAddress ? clientAddress : SodramelOwnModule, SodramelSendModule, request)) {
      GiveBackJob(ctx, claim);
    }
  }
  ctx->DbClose(cursor);
  PlatformSleepMs(SodramelPassPauseMs);
  return 0;
}
