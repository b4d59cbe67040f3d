// The lock of a destination: flock on ".pirsak-<hash of dest's name>.lock" in dest's
// folder. The holder removes the file before it lets go, so a waiter that locked a
// file that is gone by then tries again with the new one.
#include "tools/cgiapps/pirsak/pirsak_dest_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "tools/cgiapps/pirsak/pirsak_termination.h"

namespace {

constexpr uint32_t kLockPollMs = 100;

// 1 with the lock held; 0 when another request holds it; -1 when it cannot be taken.
int TryLock(const std::string& path, int* fd) {
  // Never through a link, never blocking on a pipe planted at the name.
  int f = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (f < 0) return -1;
  struct stat held;
  if (fstat(f, &held) != 0 || !S_ISREG(held.st_mode)) {
    close(f);
    return -1;
  }
  if (flock(f, LOCK_EX | LOCK_NB) != 0) {
    close(f);
    return errno == EWOULDBLOCK ? 0 : -1;
  }
  struct stat now;
  if (lstat(path.c_str(), &now) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
    close(f);  // the holder removed it as this request opened it: not the lock any more
    return 0;
  }
  *fd = f;
  return 1;
}

}  // namespace

// A fixed-length name (any dest name fits), the same for every spelling of dest's folder.
std::string DestHiddenPath(const char* dest, const char* suffix) {
  const char* slash = strrchr(dest, '/');
  const char* name = slash ? slash + 1 : dest;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char* p = name; *p; ++p) {
    hash ^= static_cast<unsigned char>(*p);
    hash *= 1099511628211ull;
  }
  char hidden[40];
  snprintf(hidden, sizeof hidden, ".pirsak-%016llx.", static_cast<unsigned long long>(hash));
  std::string folder = slash ? std::string(dest, static_cast<size_t>(slash - dest) + 1) : std::string();
  return folder + hidden + suffix;
}

DestLockResult LockDest(const char* dest, uint32_t timeoutMs, DestLock* lock) {
  lock->path = DestHiddenPath(dest, "lock");
  const uint64_t deadline = PlatformTickMs() + timeoutMs;
  for (;;) {
    int taken = TryLock(lock->path, &lock->fd);
    if (taken > 0) {
      PirsakNoteLockFile(lock->path.c_str());
      return kDestLocked;
    }
    if (taken < 0 || PirsakTerminationRequested()) return kDestLockFailed;
    if (PlatformTickMs() > deadline) return kDestLockTimedOut;
    PlatformSleepMs(kLockPollMs);
  }
}

void UnlockDest(DestLock* lock) {
  if (lock->fd < 0) return;
  PirsakNoteLockFile(nullptr);
  unlink(lock->path.c_str());
  close(lock->fd);
  lock->fd = -1;
}
