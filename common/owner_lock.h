// Locks that only this user can take: the wait for a lock file of ours (mode 0600 beside
// the file it guards, "<guarded>.lock", or its fallback) that is bounded by real time (not
// the test clock), so that no other process, and no other user, can hold a writer up for good.
#pragma once
#include <stdint.h>

// The lock file itself is opened by OwnPlaceOpenLock (platform/own_place.h).
// flock(fd, operation), trying again for at most waitMs milliseconds of real time while
// another descriptor holds a conflicting lock (0 tries once). 1 when taken, else 0.
int OwnerLockTake(int fd, int operation, uint32_t waitMs);
// Sleeps ms milliseconds of real time (the test clock does not shorten a wait for
// another process).
void OwnerLockSleepMs(uint32_t ms);
// Milliseconds of the real monotonic clock.
uint64_t OwnerLockNowMs();
