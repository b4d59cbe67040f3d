// The conditions on a send queue row's claim: its status (taken up or transmitting)
// and the time in [changed] against the lifetime of a claim.
#include "dialog/framework/queue_claim.h"

#include "dialog/framework/job_status.h"
#include "dialog/framework/sql_literal.h"

namespace {

// "[status] IN (105, 103)", or NOT IN with negated.
std::string ClaimStatusSql(bool negated = false) {
  return std::string("[status] ") + (negated ? "NOT IN (" : "IN (") + SqlNumber(JobStatusProceeding) + ", " +
         SqlNumber(JobStatusTransmitting) + ")";
}

// The earliest claim time that is still live at the time now.
std::string OldestLiveStamp(Time32 now) {
  int64_t oldest = static_cast<int64_t>(now) - QueueClaimLifetimeSeconds;
  return QueueClaimStamp(static_cast<Time32>(oldest < 0 ? 0 : oldest));
}

}  // namespace

std::string QueueClaimStamp(Time32 now) {
  char text[32];
  TimeFormatNumeric(now, text, sizeof text);
  return SqlText(text);
}

std::string QueueClaimLiveSql(Time32 now) {
  return "(" + ClaimStatusSql() + " AND [changed] >= " + OldestLiveStamp(now) + ")";
}

std::string QueueClaimFreeSql(Time32 now) {
  return "(" + ClaimStatusSql(true) + " OR [changed] IS NULL OR [changed] < " + OldestLiveStamp(now) + ")";
}

std::string QueueClaimDeadSql(Time32 now) {
  return "(" + ClaimStatusSql() + " AND [changed] < " + OldestLiveStamp(now) + ")";
}
