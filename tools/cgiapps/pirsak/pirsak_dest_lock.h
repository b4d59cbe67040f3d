// One request at a time per destination: two requests that name the same dest would
// otherwise render and convert into the same files at once and mix their documents.
// The lock is a hidden file beside dest that only exists while a request holds it.
#pragma once
#include <stdint.h>

#include <string>

struct DestLock {
  int fd = -1;
  std::string path;
};

// A hidden name of pirsak's own beside dest: ".pirsak-<hash of dest's name>.<suffix>"
// in dest's folder (the lock's suffix is "lock").
std::string DestHiddenPath(const char* dest, const char* suffix);

enum DestLockResult { kDestLocked, kDestLockTimedOut, kDestLockFailed };

// Takes the lock of dest, waiting up to timeoutMs for a request that holds it.
// kDestLockFailed when the lock file cannot be made (dest's folder is missing or not
// writable, something other than a regular file stands at the lock's name) and when
// termination was asked for while waiting.
DestLockResult LockDest(const char* dest, uint32_t timeoutMs, DestLock* lock);

// Removes the lock file and lets go of the lock.
void UnlockDest(DestLock* lock);
