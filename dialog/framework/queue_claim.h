// The claim on a job of the fax send queue (table sodramel): whoever takes a row for
// sending (the dispatcher pass handing it on, then the send) marks it taken up (105) or
// transmitting (103) and writes the time it took it into [changed]. A claim older than
// the longest send is dead: nobody holds the job any more.
#pragma once
#include <stdint.h>

#include <string>

#include "common/times.h"

// How long one send can hold its job: the rendering of the stored fax, the call set-up
// and the transmission of a long document at the lowest rate, with room to spare. A
// claim older than this is dead.
constexpr int32_t QueueClaimLifetimeSeconds = 4 * 60 * 60;

// The claim time now as the SQL literal of a date-time column ('dd.mm.yyyy hh:mm:ss').
std::string QueueClaimStamp(Time32 now);
// Condition of a row that a live claim holds at the time now: taken up or transmitting,
// claimed within the lifetime.
std::string QueueClaimLiveSql(Time32 now);
// Condition of a row that no live claim holds (the negation of the above, also for a
// row without a [changed] time: an in-progress status that no send ever took).
std::string QueueClaimFreeSql(Time32 now);
// Condition of a row whose claim died: taken up or transmitting, claimed before the
// lifetime began.
std::string QueueClaimDeadSql(Time32 now);
