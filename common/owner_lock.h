// Locks that only this user can take: a lock file of mode 0600 beside the file it
// guards ("<guarded>.lock"), and a wait for it that is bounded by real time (not the
// test clock), so that no other process, and no other user, can hold a writer up for good.
#pragma once
#include <stdint.h>

// Opens (creating when missing, mode 0600) the lock file "<guarded>.lock", never through
// a link. With checkOwner, the file must also be a regular file of this user that no one
// else may open (else -1, errno EACCES): where the folder is closed to others' writes (the
// log folders), nobody else can have put a file there and the check may be left out.
// -1 with errno set when it cannot be opened.
int OwnerLockOpen(const char* guarded, bool checkOwner);
// flock(fd, operation), trying again for at most waitMs milliseconds of real time while
// another descriptor holds a conflicting lock (0 tries once). 1 when taken, else 0.
int OwnerLockTake(int fd, int operation, uint32_t waitMs);
// Sleeps ms milliseconds of real time (the test clock does not shorten a wait for
// another process).
void OwnerLockSleepMs(uint32_t ms);
// Milliseconds of the real monotonic clock.
uint64_t OwnerLockNowMs();
