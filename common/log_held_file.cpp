// The log file kept open between direct-mode lines. Each batch of lines takes the
// file's shared flock for its write, as an append of its own would; a rotation (which archives under
// an exclusive flock, then deletes) is noticed by the link count of the open file before
// the write, and a log moved away by anyone else by a path check once a second.
#include <errno.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log_internal.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace {

constexpr int kReopenAttempts = 8;
constexpr uint64_t kPathCheckMs = 1000;
// While lines keep coming, the shared flock stays taken from one batch to the next, for
// at most this long or this many batches: a rotation waiting for the log gets its turn.
constexpr uint64_t kLockHoldMs = 50;
constexpr int kLockHoldBatches = 64;

// With the shared flock held: 1 when fd is still the log (not deleted by a rotation;
// once a second also: still the file that the path names).
bool StillTheLog(LogState& state, int fd) {
  struct stat open;
  if (fstat(fd, &open) != 0) return true;  // cannot tell: write as an append would
  if (open.st_nlink == 0) return false;
  uint64_t now = PlatformTickMs();
  if (now - state.heldCheckedTick < kPathCheckMs) return true;
  state.heldCheckedTick = now;
  struct stat named;
  return stat(state.path, &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The kept-open log with its shared flock taken; -1 with the error code in *error.
int AcquireHeldFile(LogState& state, uint32_t* error) {
  for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
    if (state.heldFd >= 0 && state.heldGeneration != state.fileGeneration.load()) LogCloseHeldFile(state);
    if (state.heldLocked) {
      ++state.heldBatches;
      return state.heldFd;  // still locked since the last batch: no rotation since
    }
    if (state.heldFd < 0) {
      int fd = LogOpenFile(state.path);
      if (fd < 0) break;
      state.heldFd = fd;
      state.heldGeneration = state.fileGeneration.load();
      state.heldCheckedTick = PlatformTickMs();
    }
    if (LogFlock(state.heldFd, LOCK_SH) != 0) return state.heldFd;  // write as an append would
    if (StillTheLog(state, state.heldFd)) {
      state.heldLocked = true;
      state.heldLockedTick = PlatformTickMs();
      state.heldBatches = 0;
      return state.heldFd;
    }
    LogCloseHeldFile(state);  // rotated away: open the new log
  }
  *error = PlatformErrorFromErrno(errno);
  return -1;
}

}  // namespace

void LogAppendToHeldFile(LogState& state, const char* lines, size_t length) {
  uint32_t error = 0;
  int fd = AcquireHeldFile(state, &error);
  if (fd < 0) {
    LogReportWriteError(error);
  } else {
    if (!LogWriteLine(fd, lines, length, &error)) LogReportWriteError(error);
  }
  LogEcho(lines, length);
}

void LogLetGoOfHeldFile(LogState& state, bool linesWaiting) {
  if (state.heldFd < 0) return;
  if (state.heldLocked && linesWaiting && state.heldBatches < kLockHoldBatches &&
      PlatformTickMs() - state.heldLockedTick < kLockHoldMs) {
    return;
  }
  LogFlock(state.heldFd, LOCK_UN);
  state.heldLocked = false;
}

void LogCloseHeldFile(LogState& state) {
  if (state.heldFd < 0) return;
  // In a forked child the descriptor still shares the parent's lock: closing our copy
  // leaves the parent's lock in place.
  close(state.heldFd);
  state.heldFd = -1;
  state.heldLocked = false;
}
