// The statements of one dispatcher pass over the send queue: the requeue at start-up,
// the due rows, and the claim of a job for its hand-over and its giving back.
#include "dialog/framework/job_status.h"
#include "dialog/framework/queue_claim.h"
#include "dialog/framework/sql_literal.h"
#include "dialog/sodramel/sodramel.h"

namespace {

// Not finished, the next try reached, and not held by a send.
std::string DueSql(Time32 now) {
  return "[repeat_count] < 268435456 AND ([nexttry] IS NULL OR [nexttry] < NOW()) AND ([status] < 100 OR "
         "[status] >= 200 OR " +
         QueueClaimDeadSql(now) + ")";
}

}  // namespace

std::string SodramelRequeueSql(Time32 now) {
  return "UPDATE sodramel SET status = 0 WHERE [status] < 200 AND " + QueueClaimFreeSql(now);
}

std::string SodramelDueSql(Time32 now) { return "SELECT * FROM sodramel WHERE " + DueSql(now); }

std::string SodramelClaimSql(const SodramelClaim& claim, Time32 now) {
  return "UPDATE sodramel SET status = " + SqlNumber(JobStatusProceeding) + ", changed = " + claim.stamp +
         " WHERE [guid] = " + SqlText(claim.guid.c_str()) + " AND [status] = " + SqlNumber(claim.status) +
         " AND [repeat_count] = " + SqlNumber(claim.repeatCount) + " AND " + DueSql(now);
}

std::string SodramelGiveBackSql(const SodramelClaim& claim) {
  return "UPDATE sodramel SET status = " + SqlNumber(claim.status) + ", changed = " + claim.changed +
         " WHERE [guid] = " + SqlText(claim.guid.c_str()) + " AND [status] = " + SqlNumber(JobStatusProceeding) +
         " AND [repeat_count] = " + SqlNumber(claim.repeatCount) + " AND [changed] = " + claim.stamp;
}
