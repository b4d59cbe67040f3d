// The conditions on a send queue row's claim: its status (taken up or transmitting)
// and the time in [changed] against the lifetime of a claim, both in the database's time.
#include "dialog/framework/queue_claim.h"

#include "common/log.h"
#include "dialog/framework/job_status.h"
#include "dialog/framework/sql_literal.h"

namespace {

// "[status] IN (105, 103)", or NOT IN with negated.
std::string ClaimStatusSql(bool negated = false) {
  return std::string("[status] ") + (negated ? "NOT IN (" : "IN (") + SqlNumber(JobStatusProceeding) + ", " +
         SqlNumber(JobStatusTransmitting) + ")";
}

// The earliest claim time that is still live.
std::string OldestLiveStamp() { return SqlNowPlusSeconds(-static_cast<int64_t>(QueueClaimLifetimeSeconds)); }

}  // namespace

std::string QueueClaimStampSql() { return "NOW()"; }

std::string QueueClaimLiveSql() {
  return "(" + ClaimStatusSql() + " AND [changed] >= " + OldestLiveStamp() + ")";
}

std::string QueueClaimFreeSql() {
  return "(" + ClaimStatusSql(true) + " OR [changed] IS NULL OR [changed] < " + OldestLiveStamp() + ")";
}

std::string QueueClaimDeadSql() { return "(" + ClaimStatusSql() + " AND [changed] < " + OldestLiveStamp() + ")"; }

int QueueClaimIsClaimStatus(int32_t status) {
  return status == JobStatusProceeding || status == JobStatusTransmitting;
}

void QueueClaimLogDeadTaken(const char* lineName, const char* taker, const char* guid, int32_t status,
                            const char* changed, const char* owner) {
  LogPrintf("%s: %s takes the dead claim on job %s: status %d, last renewed %s, job of %s", lineName, taker,
            guid ? guid : "", status, changed ? changed : "never", owner ? owner : "");
}
