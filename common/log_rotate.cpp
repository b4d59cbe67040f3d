// Rotation of the text log into a zip archive by size. The rotation announces itself on
// the log's lock file (an OFD write lock on its first byte), takes the lock file's
// exclusive flock within a bound and holds it while the log is archived and deleted, so
// appends of other copies and processes wait and then go into the new log instead of
// being lost. A log that stays held (by a process of this user that does not let go) is
// not waited for: the rotation is put off, and a later line of this copy tries it again.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
#include "common/log_internal.h"
#include "common/owner_lock.h"
#include "common/profile.h"
#include "common/times.h"
#include "common/zip.h"
#include "platform/own_place.h"

namespace {

constexpr int32_t kDefaultLogLimit = 2097152;  // 2 MiB
// How long the set-up's rotation waits for writers of this user to let go of the log
// (they do so at their next renewal), and how long a later try waits.
constexpr uint32_t kRotationWaitMs = 1000;
constexpr uint32_t kRotationRetryWaitMs = 100;
// A rotation put off is tried again at the first line this long after.
constexpr uint64_t kRotationRetryAfterMs = 1000;

enum RotateOutcome { kNotRotated, kRotated, kPutOff };

thread_local bool tRotating = false;
thread_local bool tRetrying = false;

// The log is larger than limit: FileGetSize gives -1 for sizes beyond 31 bits.
bool LogIsLargerThan(const char* path, int32_t limit) {
  int32_t size = FileGetSize(path);
  return size == -1 || size > limit;
}

// Archives path into archive and deletes it; the caller holds the log exclusively.
int ArchiveAndDelete(const char* path, const std::string& archive) {
  ZipHandle* zip = ZipOpen(archive.c_str(), 0);
  int added = zip && ZipAddFile(zip, path, PathGetFileName(path));
  int closed = zip && ZipClose(zip);
  if (!(zip && added && closed)) {
    unlink(archive.c_str());
    return 0;
  }
  if (unlink(path) != 0) {
    unlink(archive.c_str());
    return 0;
  }
  return 1;
}

// Announces the rotation on the lock file: 1, or 0 when another rotation already waits.
bool AnnounceRotation(int lockFd) {
  struct flock want = {};
  want.l_type = F_WRLCK;
  want.l_whence = SEEK_SET;
  want.l_len = 1;
  return fcntl(lockFd, F_OFD_SETLK, &want) == 0;
}

RotateOutcome RotateWithin(const char* path, uint32_t waitMs) {
  int32_t limit = ProfileGetInt("main", "maxlogfilesize");
  if (limit < 0) return kNotRotated;
  if (limit == 0) limit = kDefaultLogLimit;
  if (!LogIsLargerThan(path, limit)) return kNotRotated;

  Time32 now = TimeNow();
  char name[kLogPathSize + 32];
  snprintf(name, sizeof name, "%s.%04d_%02d_%02d_%02d_%02d.zip", path, TimeGetYear(now), TimeGetMonth(now),
           TimeGetDay(now), TimeGetHour(now), TimeGetMinute(now));
  std::string archive = name;
  if (FileExists(archive.c_str())) return kNotRotated;  // at most one rotation per log and minute

  // A lock that cannot be had now puts the rotation off: a later line tries again.
  int lockFd = OwnPlaceOpenLock(path);
  if (lockFd < 0) return kPutOff;
  RotateOutcome outcome = kPutOff;
  if (AnnounceRotation(lockFd) && OwnerLockTake(lockFd, LOCK_EX, waitMs)) {
    outcome = kNotRotated;
    // Another copy may have rotated the log while this one waited.
    if (!FileExists(archive.c_str()) && LogIsLargerThan(path, limit)) {
      tRotating = true;
      if (ArchiveAndDelete(path, archive)) outcome = kRotated;
      tRotating = false;
    }
  }
  close(lockFd);  // lets go of the flock and the announcement
  return outcome;
}

// Rotates path, waiting at most waitMs for the log; a rotation of this copy's own log
// that was put off is noted for a later try.
int RotateAndNote(const char* path, uint32_t waitMs) {
  if (!path || !*path) return 0;
  RotateOutcome outcome = RotateWithin(path, waitMs);
  LogState& state = LogGetState();
  if (state.pathReady.load(std::memory_order_acquire) && strcmp(path, state.path) == 0) {
    if (outcome == kPutOff) state.rotationRetryMs.store(OwnerLockNowMs() + kRotationRetryAfterMs);
    state.rotationDue.store(outcome == kPutOff ? 1 : 0);
  }
  return outcome == kRotated ? 1 : 0;
}

}  // namespace

int LogRotatingOnThisThread() { return tRotating; }

int LogRotate(const char* path) { return RotateAndNote(path, kRotationWaitMs); }

void LogRotateIfDue(LogState& state) {
  if (!state.rotationDue.load(std::memory_order_relaxed) || tRetrying) return;
  if (OwnerLockNowMs() < state.rotationRetryMs.load()) return;
  tRetrying = true;  // a line that the try itself logs does not try again
  RotateAndNote(state.path, kRotationRetryWaitMs);
  tRetrying = false;
}
