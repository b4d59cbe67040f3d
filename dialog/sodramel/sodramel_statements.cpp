// The statements of one dispatcher pass over the send queue: the requeue at start-up,
// the due rows, and the claim of a job for its hand-over and its giving back. Claims
// are taken and judged in the database's time.
#include "dialog/framework/job_status.h"
#include "dialog/framework/queue_claim.h"
#include "dialog/framework/sql_literal.h"
#include "dialog/sodramel/sodramel.h"

namespace {

// Not finished, the next try reached, and not held by a send.
std::string DueSql() {
  return "[repeat_count] < 268435456 AND ([nexttry] IS NULL OR [nexttry] < NOW()) AND ([status] < 100 OR "
         "[status] >= 200 OR " +
         QueueClaimDeadSql() + ")";
}

// The row as the pass read it: its guid, status and count.
std::string ReadRow(const SodramelClaim& claim, int32_t status) {
  return " WHERE [guid] = " + SqlText(claim.guid.c_str()) + " AND [status] = " + SqlNumber(status) +
         " AND [repeat_count] = " + SqlNumber(claim.repeatCount);
}

}  // namespace

std::string SodramelRequeueSql() {
  return "UPDATE sodramel SET status = 0 WHERE [status] < 200 AND ([status] NOT IN (" +
         SqlNumber(JobStatusProceeding) + ", " + SqlNumber(JobStatusTransmitting) + ") OR [changed] IS NULL)";
}

std::string SodramelDeadClaimsSql() { return "SELECT * FROM sodramel WHERE " + QueueClaimDeadSql(); }

std::string SodramelRequeueDeadSql(const SodramelClaim& claim) {
  return "UPDATE sodramel SET status = 0" + ReadRow(claim, claim.status) + " AND " + QueueClaimDeadSql();
}

std::string SodramelDueSql() { return "SELECT * FROM sodramel WHERE " + DueSql(); }

std::string SodramelClaimSql(const SodramelClaim& claim) {
  return "UPDATE sodramel SET status = " + SqlNumber(JobStatusProceeding) + ", changed = " + QueueClaimStampSql() +
         ReadRow(claim, claim.status) + " AND " + DueSql();
}

std::string SodramelGiveBackSql(const SodramelClaim& claim) {
  return "UPDATE sodramel SET status = " + SqlNumber(claim.status) + ", changed = " + claim.changed +
         ReadRow(claim, JobStatusProceeding) + " AND " + QueueClaimLiveSql();
}
