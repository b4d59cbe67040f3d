// The fax send queue: the statements on table sodramel, the spool files of a queued job,
// the status text of a job, the cancellation and the send of a queued job with its
// repeat and finish rules.
#include "dialog/dorimex/send_queue.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/guid.h"
#include "common/log.h"
#include "common/strings.h"
#include "dialog/dorimex/cause_status.h"
#include "dialog/dorimex/claim_renewal.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/dorimex/request_text.h"
#include "dialog/dorimex/send_journal.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/queue_claim.h"
#include "dialog/framework/sql_literal.h"
#include "fax/fax_convert.h"
#include "fax/headline.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kSecondsPerMinute = 60;
// The final update of a send's row is tried again while it fails, the claim renewed
// meanwhile: first after kFinishRetryFirstMs, each pause twice the last up to
// kFinishRetryLongestMs, for kFinishRetrySeconds at most.
constexpr uint32_t kFinishRetryFirstMs = 1000;
constexpr uint32_t kFinishRetryLongestMs = 60 * 1000;
constexpr int64_t kFinishRetrySeconds = 60 * 60;
// A pause between the tries looks at the abort flag this often: a dialog that is to stop
// (the host ends it, the module is unloaded) ends its tries at once.
constexpr uint32_t kFinishRetryRoundMs = 100;

// One open query on the queue table, closed exactly once when the scope ends.
struct QueueCursor {
  QueueCursor(DialogContext* ctx, const std::string& sql) : ctx(ctx), cursor(ctx->DbQuery(ctx, sql.c_str())) {}
  ~QueueCursor() { Close(); }
  QueueCursor(const QueueCursor&) = delete;
  QueueCursor& operator=(const QueueCursor&) = delete;
  bool Ok() const { return cursor != DbCursorFailed; }
  bool Fetch() { return Ok() && !closed && ctx->DbFetch(cursor) != 0; }
  void Close() {
    if (Ok() && !closed) ctx->DbClose(cursor);
    closed = true;
  }
  DialogContext* ctx;
  DbCursor cursor;
  bool closed = false;
};

// The condition that picks the request's job among the user's rows.
std::string JobKey(const JobRequest* request, const AccountRecord* account) {
  return " WHERE [guid] = " + SqlText(ORVA_FIELD_TEXT(request, guid).c_str()) +
         " AND [userid] = " + SqlText(account->userid);
}

std::string SelectJob(const JobRequest* request, const AccountRecord* account) {
  return "SELECT * FROM [sodramel]" + JobKey(request, account);
}

// Runs an update of the job's row; a failed statement is logged with its text.
int32_t UpdateJob(DialogContext* ctx, const std::string& sql) {
  if (ctx->DbExec(ctx, sql.c_str())) return 1;
  LogPrintf("%s: ODBC error: %s", ctx->LineName, sql.c_str());
  return 0;
}

std::string NumberOf(uint32_t repeatCount) { return SqlNumber(static_cast<int32_t>(repeatCount)); }

// What a conditional update of the job's row came to.
enum RowUpdate { RowUpdated, RowMovedOn, RowUpdateFailed };

// Runs sql, an update of the job's row that ends in rowCondition. RowUpdated when it
// changed the row; RowMovedOn when the row no longer meets the condition (logged as
// "job <guid> <movedOn>"); RowUpdateFailed when the statement failed on a row that
// still does (logged with its text).
RowUpdate UpdateJobRowIf(DialogContext* ctx, const JobRequest* request, const std::string& sql,
                         const std::string& rowCondition, const char* movedOn) {
  if (ctx->DbExec(ctx, sql.c_str()) > 0) return RowUpdated;
  QueueCursor row(ctx, "SELECT * FROM [sodramel]" + rowCondition);
  if (row.Ok() && !row.Fetch()) {
    LogPrintf("%s: job %s %s", ctx->LineName, ORVA_FIELD_TEXT(request, guid).c_str(), movedOn);
    return RowMovedOn;
  }
  LogPrintf("%s: ODBC error: %s", ctx->LineName, sql.c_str());
  return RowUpdateFailed;
}

// Answers a status request from the job's row: the JSON text in the request's
// response fields (a host copy of it).
void PutStatusText(DialogContext* ctx, JobRequest* request, QueueCursor* row) {
  int32_t repeatCount = ctx->DbGetInt(row->cursor, "repeat_count");
  int32_t repeatMax = ctx->DbGetInt(row->cursor, "repeat_max");
  uint32_t changed = ctx->DbGetTime(row->cursor, "changed");
  if (changed == 0) changed = ctx->DbGetTime(row->cursor, "created");
  uint32_t status = static_cast<uint32_t>(ctx->DbGetInt(row->cursor, "status"));
  if (status == 0) status = JobStatusQueued;
  char text[DorimexJsonSize];
  snprintf(text, sizeof text, "{\"%s\": %d, \"%s\": %d, \"%s\": %u, \"%s\": %u}", "RepeatCount", repeatCount,
           "RepeatMax", repeatMax, "DateChanged", changed, "Status", status);
  request->responseBody = ctx->StrDup(text);
  request->responseLength = request->responseBody ? static_cast<int32_t>(strlen(text)) + 1 : 0;
  request->responseType = DorimexJsonType;
}

// Puts an SFF document made by the fax library into host memory, which outlives this
// dialog, and points the request at it. Frees the library's block. 1, or 0 (the
// request unchanged) for no document or no host memory.
int PutRenderedDocument(DialogContext* ctx, JobRequest* request, uint8_t* document, int32_t size) {
  if (!document || size <= 0) {
    free(document);
    return 0;
  }
  void* copy = ctx->Alloc(size);
  if (copy) memcpy(copy, document, static_cast<size_t>(size));
  free(document);
  if (!copy) return 0;
  request->data = copy;
  request->contentSize = size;
  return 1;
}

// Writes the new job's spool files and row; 210, or 400 / 500 / 611. A guid that fills
// its whole field (no room for its end) is refused: the dispatcher hands a job on by its
// guid in that field, so such a job could never be found again to be sent.
JobStatus QueueNewJob(DialogContext* ctx, JobRequest* request, const AccountRecord* account) {
  if (strnlen(request->guid, sizeof request->guid) >= sizeof request->guid) {
    LogPrintf("%s: error: job GUID too long", ctx->LineName);
    return JobStatusBadRequest;
  }
  char filename[GuidStringSize];
  GuidCreateString(filename, sizeof filename);
  char basePath[DorimexPathSize];
  if (!SpoolPath(filename, ".pdf", basePath, sizeof basePath)) {
    // Without a spool folder the job could never be sent: no files, no row.
    LogPrintf("%s: error: no spool folder for outgoing faxes", ctx->LineName);
    return JobStatusBadInputData;
  }
  int32_t pages = 0;
  FaxFormatMask written =
      ctx->FaxDataToFiles(request->data, request->contentSize, basePath, DorimexSpoolFormats, &pages);
  if (!(written & FaxFormatPDF)) LogPrintf("%s: warning: can't convert data to PDF file", ctx->LineName);
  if (!(written & FaxFormatPNG)) LogPrintf("%s: warning: can't convert data to PNG file", ctx->LineName);
  if (!(written & FaxFormatTIFF)) {
    LogPrintf("%s: error: can't convert data to TIFF file", ctx->LineName);
    return JobStatusBadRequest;
  }

  char address[DorimexAddressSize];
  RequestClientAddress(request, address, sizeof address);
  auto text = [](const std::string& value) { return SqlText(value.c_str()); };
  std::string sql =
      "INSERT INTO [sodramel] ([guid], [status], [options], [size], [numpages], [filename], [source], [clip], "
      "[sourcename], [target], [targetname], [auth_type], [userid], [account], [email], [clientip], [clientid], "
      "[useragent], [tsid], [created], [repeat_count], [repeat_max], [repeat_timeout]) VALUES (" +
      text(ORVA_FIELD_TEXT(request, guid)) + ", " + SqlNumber(request->status) + ", " +
      SqlNumber(request->options) + ", " + SqlNumber(request->contentSize) + ", " + SqlNumber(pages) + ", " +
      SqlText(filename) + ", " + text(ORVA_FIELD_TEXT(request, sourceId)) + ", " +
      text(ORVA_FIELD_TEXT(request, clip)) + ", " + text(ORVA_FIELD_TEXT(request, sourceName)) + ", " +
      text(ORVA_FIELD_TEXT(request, targetId)) + ", " + text(ORVA_FIELD_TEXT(request, targetName)) + ", " +
      SqlNumber(request->authType) + ", " + SqlText(account->userid) + ", " + SqlText(account->account) + ", " +
      text(ORVA_FIELD_TEXT(request, email)) + ", " + SqlText(address) + ", " +
      text(ORVA_FIELD_TEXT(request, clientId)) + ", " + text(ORVA_FIELD_TEXT(request, client)) + ", " +
      text(ORVA_FIELD_TEXT(request, tsid)) + ", NOW(), 0, " + SqlNumber(request->RepeatMax) + ", " +
      SqlNumber(request->RepeatAfter) + ")";
  if (!ctx->DbExec(ctx, sql.c_str())) {
    LogPrintf("%s: error inserting fax job into output queue", ctx->LineName);
    return JobStatusServerError;
  }
  std::string target = ORVA_FIELD_TEXT(request, targetId);
  std::string targetName = ORVA_FIELD_TEXT(request, targetName);
  if (!targetName.empty()) {
    LogPrintf("%s: fax to %s (%s) queued for sending", ctx->LineName, targetName.c_str(), target.c_str());
  } else {
    LogPrintf("%s: fax to %s queued for sending", ctx->LineName, target.c_str());
  }
  return JobStatusQueued;
}

// The job's row as the send or cancel read it.
struct ReadRow {
  uint32_t count = 0;
  int32_t status = 0;
  std::string changed;  // empty when the row had no [changed] time
  char filename[DorimexQueueFileSize] = "";
};

// The cancel of a job whose row was read: 201. The row is finished first, by one
// update that holds only while no live claim of a send holds the job and the row is as
// it was read; only that cancel writes the journal row and mails. A job already
// finished, one that a send has under way, or one whose row moved on meanwhile stays as
// it is. A claim that was not renewed within its lifetime is no send's any more: such a
// job is cancelled, and the dead claim logged.
JobStatus CancelJob(DialogContext* ctx, JobRequest* request, const AccountRecord* account, const ReadRow& read) {
  const uint32_t rowCount = read.count;
  const char* filename = read.filename;
  if (rowCount >= RepeatCountFinished) return JobStatusUserAbort;
  char tiffPath[DorimexPathSize];
  if (!SpoolPath(filename, ".tif", tiffPath, sizeof tiffPath)) return JobStatusBadInputData;
  std::string rowCondition =
      JobKey(request, account) + " AND [repeat_count] = " + NumberOf(rowCount) + " AND " + QueueClaimFreeSql();
  std::string sql = "UPDATE [sodramel] SET [repeat_count] = " + NumberOf(rowCount | RepeatCountFinished) +
                    ", [status] = " + SqlNumber(JobStatusUserAbort) + ", [changed] = NOW(), [nexttry] = NULL" +
                    rowCondition;
  if (UpdateJobRowIf(ctx, request, sql, rowCondition, "is being sent or has moved on: not cancelled") !=
      RowUpdated) {
    return JobStatusUserAbort;
  }
  if (QueueClaimIsClaimStatus(read.status)) {
    QueueClaimLogDeadTaken(ctx->LineName, "the cancel", ORVA_FIELD_TEXT(request, guid).c_str(), read.status,
                           read.changed.empty() ? nullptr : read.changed.c_str(), account->account);
  }
  request->options |= JobOptionFinishedFailed;
  int32_t size = 0;
  int32_t pages = 0;
  uint8_t* document = TIFFToSFF(tiffPath, &size, &pages);
  if (!PutRenderedDocument(ctx, request, document, size)) {
    LogPrintf("%s: error reading TIFF input data", ctx->LineName);
    request->data = nullptr;
    request->contentSize = 0;
  }
  MailFaxNotSent(ctx, account, JobStatusUserAbort, filename);
  return JobStatusUserAbort;
}

// The claim a send holds on its job: the status and count its row shows meanwhile.
// The count changes when the send takes the row for transmitting, so that of two sends
// of one hand-over only one reaches the line.
struct SendClaim {
  JobStatus status = 0;
  uint32_t count = 0;
};

// The condition of the job's row while it shows the claim.
std::string ClaimedRow(const JobRequest* request, const AccountRecord* account, const SendClaim& claim) {
  return JobKey(request, account) + " AND [repeat_count] = " + NumberOf(claim.count) +
         " AND [status] = " + SqlNumber(claim.status);
}

// The renewal of the claim: its time set anew while the row still shows it.
std::string RenewClaimSql(const JobRequest* request, const AccountRecord* account, const SendClaim& claim) {
  return "UPDATE [sodramel] SET [changed] = " + QueueClaimStampSql() + ClaimedRow(request, account, claim);
}

// Moves the job's row to status with the request's count and a new claim time, only
// while it meets rowCondition; *claim then describes the new claim. 1 when it changed
// the row; 0 when the job is finished or another send has it, or the update failed
// (each logged: the failed statement with its text).
int TakeJob(DialogContext* ctx, const JobRequest* request, JobStatus status, const std::string& rowCondition,
            SendClaim* claim) {
  std::string sql = "UPDATE [sodramel] SET [repeat_count] = " + NumberOf(request->RepeatCount) + ", [status] = " +
                    SqlNumber(status) + ", [changed] = " + QueueClaimStampSql() + rowCondition;
  if (UpdateJobRowIf(ctx, request, sql, rowCondition, "is finished or taken by another send: not sent") !=
      RowUpdated) {
    return 0;
  }
  claim->status = status;
  claim->count = request->RepeatCount;
  return 1;
}

// Reads the stored TIFF with the headline into the request's document. 0 when it is
// ready; 611 without a spool folder, 500 for a TIFF that cannot be read (logged).
JobStatus RenderStoredFax(DialogContext* ctx, JobRequest* request, const char* filename) {
  char tiffPath[DorimexPathSize];
  if (!SpoolPath(filename, ".tif", tiffPath, sizeof tiffPath)) return JobStatusBadInputData;
  int32_t size = 0;
  int32_t pages = 0;
  std::string sourceName = ORVA_FIELD_TEXT(request, sourceName);
  std::string tsid = ORVA_FIELD_TEXT(request, tsid);
  uint8_t* document = TIFFToSFFWithHeadline(tiffPath, &size, &pages, sourceName.c_str(), tsid.c_str());
  if (!PutRenderedDocument(ctx, request, document, size)) {
    LogPrintf("%s: error reading TIFF input data", ctx->LineName);
    return JobStatusServerError;
  }
  return 0;
}

// Sends the rendered fax to the job's target. 1 when it went out (*result 200), else 0
// with the failure status in *result; both logged.
int TransmitJob(DialogContext* ctx, JobRequest* request, JobStatus* result) {
  std::string target = ORVA_FIELD_TEXT(request, targetId);
  if (ctx->SendFax(ctx, target.c_str(), 0, request)) {
    if (ctx->EndCause == CallCauseFaxRemoteAbort) {
      LogPrintf("%s: fax send failed: %04x (to %s), but no retry allowed", ctx->LineName, CallCauseFaxRemoteAbort,
                target.c_str());
    } else {
      LogPrintf("%s: fax send OK (to %s)", ctx->LineName, target.c_str());
    }
    *result = JobStatusOk;
    return 1;
  }
  if (ctx->EndCause != 0) {
    LogPrintf("%s: fax send failed: %04x (to %s)", ctx->LineName, ctx->EndCause, target.c_str());
  } else {
    LogPrintf("%s: fax send failed (to %s)", ctx->LineName, target.c_str());
  }
  *result = CauseToStatus(ctx->EndCause);
  return 0;
}

// The repeat decision after an attempt that did not send: a no-line failure is not
// counted and due at once; a failure outside the retryable set or the last allowed
// attempt finishes the job (JobOptions 0x10), any other will be repeated (0x08).
void DecideAfterFailure(JobRequest* request, JobStatus result, int64_t* delayMinutes) {
  if (StatusIsNoLine(result)) {
    --request->RepeatCount;
    *delayMinutes = 0;
  }
  if (!StatusIsRetryable(result) || request->RepeatCount >= static_cast<uint32_t>(request->RepeatMax)) {
    request->RepeatCount |= RepeatCountFinished;
    request->options |= JobOptionFinishedFailed;
  } else {
    request->options |= JobOptionWillRetry;
  }
}

// Ends the send's claim with the attempt's outcome: count, status and next try (in the
// database's time) go into the row only while it still shows the claim.
RowUpdate EndClaim(DialogContext* ctx, const JobRequest* request, const AccountRecord* account,
                   const SendClaim& claim, JobStatus result, int64_t delayMinutes) {
  std::string nextTry = "NULL";
  if (!(request->RepeatCount & RepeatCountFinished)) nextTry = SqlNowPlusSeconds(delayMinutes * kSecondsPerMinute);
  std::string rowCondition = ClaimedRow(request, account, claim);
  std::string sql = "UPDATE [sodramel] SET [repeat_count] = " + NumberOf(request->RepeatCount) + ", [status] = " +
                    SqlNumber(result) + ", [changed] = NOW(), [nexttry] = " + nextTry + rowCondition;
  return UpdateJobRowIf(ctx, request, sql, rowCondition, "changed while it was sent: its row is left as it is");
}

// Waits pauseMs, or less once the dialog is to stop. 1 when the whole pause passed, 0
// when the abort flag ended it.
int PauseUnlessAborted(DialogContext* ctx, uint32_t pauseMs) {
  for (uint32_t waited = 0; waited < pauseMs; waited += kFinishRetryRoundMs) {
    if (DialogAbortRequested(ctx)) return 0;
    PlatformSleepMs(pauseMs - waited < kFinishRetryRoundMs ? pauseMs - waited : kFinishRetryRoundMs);
  }
  return !DialogAbortRequested(ctx);
}

// EndClaim, tried again while the database fails it; the claim stays renewed meanwhile,
// so that no pass takes the job up while its outcome (a fax that went out) is not yet in
// its row. RowUpdateFailed when the update failed for kFinishRetrySeconds, or when the
// dialog is to stop: then one last try is made at once and the dialog ends, its row
// still showing the claim (logged as an error).
RowUpdate FinishClaim(DialogContext* ctx, const JobRequest* request, const AccountRecord* account,
                      const SendClaim& claim, JobStatus result, int64_t delayMinutes) {
  uint32_t pauseMs = kFinishRetryFirstMs;
  int64_t waitedMs = 0;
  bool stopping = false;
  for (;;) {
    RowUpdate update = EndClaim(ctx, request, account, claim, result, delayMinutes);
    if (update != RowUpdateFailed) return update;
    if (stopping || waitedMs >= kFinishRetrySeconds * 1000) {
      LogPrintf("%s: error: job %s: its outcome %d could not be written into its row, given up%s", ctx->LineName,
                ORVA_FIELD_TEXT(request, guid).c_str(), result, stopping ? ": the dialog is to stop" : "");
      return RowUpdateFailed;
    }
    LogPrintf("%s: job %s: its outcome %d is written again in %u ms", ctx->LineName,
              ORVA_FIELD_TEXT(request, guid).c_str(), result, pauseMs);
    stopping = !PauseUnlessAborted(ctx, pauseMs);
    waitedMs += pauseMs;
    pauseMs = pauseMs * 2 > kFinishRetryLongestMs ? kFinishRetryLongestMs : pauseMs * 2;
  }
}

// One attempt at sending a queued job: the claim of its row, renewed until the attempt
// ends, the stored TIFF with the headline, the send, the repeat decision, the row and
// then (only once the row took the outcome) the journal or failure mail. Every claim
// the send takes ends here: an attempt that fails before the fax is on the line ends
// like a failed send.
JobStatus SendJob(DialogContext* ctx, JobRequest* request, const AccountRecord* account, const char* filename) {
  // The hand-over is current only while the row still holds the count it was made from
  // and no send transmits it; of two sends of one hand-over only one takes the row from
  // "taken up" to "sending".
  SendClaim claim;
  if (!TakeJob(ctx, request, JobStatusProceeding,
               JobKey(request, account) + " AND [repeat_count] = " + NumberOf(request->RepeatCount) +
                   " AND [repeat_count] < " + NumberOf(RepeatCountFinished) +
                   " AND [status] <> " + SqlNumber(JobStatusTransmitting),
               &claim)) {
    return JobStatusServerError;
  }
  ClaimRenewal renewal;
  int64_t delayMinutes = request->RepeatAfter;
  ++request->RepeatCount;
  JobStatus result = JobStatusServerError;
  if (ClaimRenewalStart(&renewal, ctx, ORVA_FIELD_TEXT(request, guid), RenewClaimSql(request, account, claim),
                        QueueClaimRenewSeconds * 1000)) {
    result = RenderStoredFax(ctx, request, filename);
  }
  int sent = 0;
  if (result == 0) {
    if (!TakeJob(ctx, request, JobStatusTransmitting, ClaimedRow(request, account, claim), &claim)) {
      return JobStatusServerError;
    }
    ClaimRenewalFollow(&renewal, RenewClaimSql(request, account, claim));
    sent = TransmitJob(ctx, request, &result);
  }
  if (sent) {
    request->RepeatCount |= RepeatCountFinished;
  } else {
    DecideAfterFailure(request, result, &delayMinutes);
  }
  // Only the send whose claim the row still shows writes the job's outcome, and only
  // once the row holds it.
  RowUpdate update = FinishClaim(ctx, request, account, claim, result, delayMinutes);
  ClaimRenewalStop(&renewal);
  if (update != RowUpdated) return result;
  if (sent) {
    RecordFaxSent(ctx, account, filename);
  } else {
    MailFaxNotSent(ctx, account, result, filename);
  }
  return result;
}

}  // namespace

int32_t QueueSetStatus(DialogContext* ctx, JobRequest* request, const AccountRecord* account, JobStatus status,
                       int32_t finished) {
  if (finished) request->RepeatCount |= RepeatCountFinished;
  return UpdateJob(ctx, "UPDATE [sodramel] SET [repeat_count] = " + NumberOf(request->RepeatCount) +
                            ", [status] = " + SqlNumber(status) + ", [changed] = NOW()" + JobKey(request, account));
}

JobStatus QueueSendOrCancel(DialogContext* ctx, JobRequest* request, const AccountRecord* account) {
  ReadRow read;
  {
    QueueCursor row(ctx, SelectJob(request, account));
    if (!row.Ok()) return JobStatusServerError;
    if (!row.Fetch()) {
      LogPrintf("%s: error: job GUID not found in database", ctx->LineName);
      return JobStatusServerError;
    }
    read.count = static_cast<uint32_t>(ctx->DbGetInt(row.cursor, "repeat_count"));
    read.status = ctx->DbGetInt(row.cursor, "status");
    const char* changed = ctx->DbGetString(row.cursor, "changed");
    if (changed) read.changed = changed;
    const char* stored = ctx->DbGetString(row.cursor, "filename");
    if (stored) StrLCopy(read.filename, stored, sizeof read.filename);
    if (!request->targetId[0]) {
      const char* target = ctx->DbGetString(row.cursor, "target");
      if (target) StrLCopy(request->targetId, target, sizeof request->targetId);
    }
  }
  if (request->options & JobOptionCancelQueued) return CancelJob(ctx, request, account, read);
  return SendJob(ctx, request, account, read.filename);
}

JobStatus QueueRequest(DialogContext* ctx, JobRequest* request, const AccountRecord* account) {
  if (request->options & JobOptionSendQueuedNow) return QueueSendOrCancel(ctx, request, account);
  if (request->options & JobOptionCancelQueued) QueueSendOrCancel(ctx, request, account);
  {
    QueueCursor row(ctx, SelectJob(request, account));
    if (!row.Ok()) return JobStatusServerError;
    if (row.Fetch()) {
      PutStatusText(ctx, request, &row);
      return JobStatusJobInfo;
    }
  }
  if (!request->data) {
    LogPrintf("%s: error: unknown job GUID", ctx->LineName);
    return JobStatusBadRequest;
  }
  if (!request->targetId[0]) {
    LogPrintf("%s: error: no target number", ctx->LineName);
    return JobStatusBadAddress;
  }
  return QueueNewJob(ctx, request, account);
}
