// The fax queue dispatcher's own routines and texts: the statements of one pass over
// the send queue and the job request built from a due queue row.
#pragma once
#include <stdint.h>

#include <string>

#include "common/times.h"
#include "dialog/framework/dialog_context.h"

// Makes jobs left at an in-progress status (below 200) due again, except claims
// (taken up, transmitting): SodramelRequeueDeadSql makes a dead claim due again one row
// at a time, and a live claim (a send under way) stays.
std::string SodramelRequeueSql();
// The rows whose claim died.
std::string SodramelDeadClaimsSql();
// The due jobs: not finished, their next try reached, and not at an in-progress status
// unless that is a claim that died.
std::string SodramelDueSql();

// A due row as the pass read it, and the claim of this pass on it.
struct SodramelClaim {
  std::string guid;
  int32_t status = 0;
  int32_t repeatCount = 0;
  std::string changed;  // the [changed] literal as read (NULL when the row had none)
  std::string owner;    // the job's account, for the log
};
// Makes the dead claim read due again while the row is as it was read and its claim
// still dead.
std::string SodramelRequeueDeadSql(const SodramelClaim& claim);
// Claims the job for one hand-over: marks it taken up (105) at the database's time only
// while it is still due and as it was read, so that one pass alone hands it on.
std::string SodramelClaimSql(const SodramelClaim& claim);
// Gives the claimed job back when it could not be handed on: the row as it was read,
// while it still shows a live hand-over claim of that count.
std::string SodramelGiveBackSql(const SodramelClaim& claim);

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
