// The lock of a destination: flock on ".pirsak-<hash of dest's name>.lock" in dest's
// folder, a file of ours (another user's file at that name is never used). The holder
// removes the file before it lets go, so a waiter that locked a file that is gone by then
// tries again with the new one.
#include "tools/cgiapps/pirsak/pirsak_dest_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/own_place.h"
#include "tools/cgiapps/pirsak/pirsak_names.h"
#include "tools/cgiapps/pirsak/pirsak_termination.h"

namespace {

constexpr uint32_t kLockPollMs = 100;

// 1 with the lock held; 0 when another request holds it; -1 when it cannot be taken.
int TryLock(const std::string& path, int* fd) {
  int f = OwnPlaceOpenFile(path.c_str(), O_RDWR | O_CREAT);
  if (f < 0) return -1;
  struct stat held;
  if (fstat(f, &held) != 0) {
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

DestLockResult LockDest(const char* dest, uint32_t timeoutMs, DestLock* lock) {
  lock->path = PirsakHiddenPath(dest, kPirsakLockSuffix);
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
  ReleaseLeftLock(lock);
}

int TakeLeftLock(const std::string& path, DestLock* lock) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 &&
      (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_mtime > time(nullptr) - kPirsakLeftSeconds))
    return 0;  // someone else's, or a run may be about to lock it
  if (TryLock(path, &lock->fd) <= 0) return 0;
  lock->path = path;
  return 1;
}

void ReleaseLeftLock(DestLock* lock) {
  if (lock->fd < 0) return;
  unlink(lock->path.c_str());
  close(lock->fd);
  lock->fd = -1;
}
