// The fax queue dispatcher's exports and its pass: every due job of the send queue is
// handed to the fax-send module through the host, one request in host memory each.
#include <stdio.h>
#include <string.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
#include "dialog/framework/module_frame.h"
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

// 1 when this pass took the job of the guid up, so that no other pass hands it on:
// the claim changed exactly its one row.
int ClaimJob(DialogContext* ctx, const char* guid) {
  if (!guid) return 0;
  std::string sql = std::string(SodramelClaimSql) + SqlText(guid);
  return ctx->DbExec(ctx, sql.c_str()) == 1;
}

}  // namespace

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  if (ctx->Flags & DialogFlagRequeueUnfinished) ctx->DbExec(ctx, SodramelRequeueSql);
  DbCursor cursor = ctx->DbQuery(ctx, SodramelDueSql);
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
    if (!ClaimJob(ctx, ctx->DbGetString(cursor, "guid"))) continue;
    const char* clientAddress = ctx->DbGetString(cursor, "clientip");
    ctx->StartModule(clientAddress ? clientAddress : SodramelOwnModule, SodramelSendModule, request);
  }
  ctx->DbClose(cursor);
  PlatformSleepMs(SodramelPassPauseMs);
  return 0;
}
