// The claim on a job of the fax send queue (table sodramel): whoever takes a row for
// sending (the dispatcher pass handing it on, then the send) marks it taken up (105) or
// transmitting (103) and sets [changed] to the database's NOW(). The holder renews the
// claim while the job runs; a claim not renewed within its lifetime is dead: nobody
// holds the job any more. Every judgement is made by the database in its own time.
#pragma once
#include <stdint.h>

#include <string>

// How long a claim lives without being renewed. A live send renews its claim every
// QueueClaimRenewSeconds, so only a holder that is gone (a crashed or killed host)
// lets it die, and its jobs are taken up again after this bound.
constexpr int32_t QueueClaimLifetimeSeconds = 10 * 60;
constexpr int32_t QueueClaimRenewSeconds = 60;

// The claim time of a statement that takes or renews a claim: the database's NOW().
std::string QueueClaimStampSql();
// Condition of a row that a live claim holds: taken up or transmitting, claimed or
// renewed within the lifetime.
std::string QueueClaimLiveSql();
// Condition of a row that no live claim holds (the negation of the above, also for a
// row without a [changed] time: an in-progress status that no send ever took).
std::string QueueClaimFreeSql();
// Condition of a row whose claim died: taken up or transmitting, last claimed or
// renewed before the lifetime began.
std::string QueueClaimDeadSql();
// 1 for the statuses of a claim (taken up, transmitting).
int QueueClaimIsClaimStatus(int32_t status);
// Logs that taker (the pass, the start-up requeue, the cancel) took over the dead claim
// on job guid: the claim's status, when it was last renewed and whose job it is.
void QueueClaimLogDeadTaken(const char* lineName, const char* taker, const char* guid, int32_t status,
                            const char* changed, const char* owner);
