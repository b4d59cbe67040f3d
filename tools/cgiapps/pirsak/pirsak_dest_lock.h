// One request at a time per destination: two requests that name the same dest would
// otherwise render and convert into the same files at once and mix their documents.
// The lock is a hidden file beside dest that only exists while a request holds it.
#pragma once
#include <stdint.h>

#include <string>

// How old (by its last change) a job folder or lock file that nobody holds must be before
// a run for another dest takes it for a killed run's and removes it.
constexpr int kPirsakLeftSeconds = 60;

struct DestLock {
  int fd = -1;
  std::string path;
};

enum DestLockResult { kDestLocked, kDestLockTimedOut, kDestLockFailed };

// Takes the lock of dest (its hidden name with the lock's suffix), waiting up to
// timeoutMs for a request that holds it. kDestLockFailed when the lock file cannot be
// made (dest's folder is missing or not writable, something other than a file of ours
// stands at the lock's name where it cannot be cleared away: OwnPlaceOpenFile) and when
// termination was asked for while waiting.
DestLockResult LockDest(const char* dest, uint32_t timeoutMs, DestLock* lock);

// Removes the lock file and lets go of the lock.
void UnlockDest(DestLock* lock);

// Takes the lock file at path without waiting, and only when a run that is gone left it:
// nobody holds it, and it is missing or a file of ours untouched for kPirsakLeftSeconds.
// 1 with *lock held (ReleaseLeftLock removes it); 0 otherwise.
int TakeLeftLock(const std::string& path, DestLock* lock);
void ReleaseLeftLock(DestLock* lock);
