// The fax queue dispatcher's own routines and texts: the statements of one pass over
// the send queue and the job request built from a due queue row.
#pragma once
#include <stdint.h>

#include "dialog/framework/dialog_context.h"

// Makes jobs left at an in-progress status (below 200) due again.
constexpr const char* SodramelRequeueSql = "UPDATE sodramel SET status = 0 WHERE status < 200";
// The due jobs: not finished, their next try reached, not at an in-progress status.
constexpr const char* SodramelDueSql =
    "SELECT * FROM sodramel WHERE repeat_count < 268435456 AND (nexttry IS NULL OR nexttry < NOW()) "
    "AND (status < 100 OR status >= 200)";

// Claims the due job of the guid (appended as a literal) for one hand-over: it is
// marked taken up (105) only when it is still due, so a job is handed on by one pass
// alone, however many run at once.
constexpr const char* SodramelClaimSql =
    "UPDATE sodramel SET status = 105, changed = NOW() WHERE repeat_count < 268435456 "
    "AND (nexttry IS NULL OR nexttry < NOW()) AND (status < 100 OR status >= 200) AND guid = ";

// Where a job's stored fax lies (by the row's filename) and who sends it.
constexpr const char* SodramelStoredFaxPath = "/fax.out/%s.tif";
constexpr const char* SodramelSendModule = "dorimex.zrd";
// The origin of a job that names no client address.
constexpr const char* SodramelOwnModule = "sodramel.zrd";

// The pause at the end of a pass.
constexpr uint32_t SodramelPassPauseMs = 1000;

// Fills the zeroed request from the current row of the cursor: version JobVersionQueue,
// the text columns bounded by their fields, options without JobOptionClientCarried, the
// repeat values, and the login by the row's userid (and for a Windows login the
// account split at its first '/' into domain and name).
void SodramelFillRequest(DialogContext* ctx, DbCursor cursor, JobRequest* request);
