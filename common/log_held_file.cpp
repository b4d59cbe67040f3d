// The log file kept open between direct-mode lines. Each line takes the file's shared
// flock for its write, as an append of its own would; a rotation (which archives under
// an exclusive flock, then deletes) is noticed by the link count of the open file before
// the write, and a log moved away by anyone else by a path check once a second.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "common/log_internal.h"
#include "common/security.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace {

constexpr int kReopenAttempts = 8;
constexpr uint64_t kPathCheckMs = 1000;

// A forked child shares the parent's open file and with it the flock: it opens its own.
void ForgetHeldFileInChild() { LogGetState().fileGeneration.fetch_add(1); }

int OpenLog(const char* path) {
  static std::once_flag forkHandler;
  std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, ForgetHeldFileInChild); });
  const LogFileAttributes* attributes = LogFileSecurityAttributes(0);
  int flags = O_WRONLY | O_APPEND | O_CREAT | (attributes->inheritHandle ? 0 : O_CLOEXEC);
  return open(path, flags, attributes->newFileMode);
}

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

// The kept-open log with its shared flock taken (none while this thread rotates: the
// rotation holds the log itself); -1 with the error code in *error.
int AcquireHeldFile(LogState& state, uint32_t* error) {
  for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
    if (state.heldFd >= 0 && state.heldGeneration != state.fileGeneration.load()) LogCloseHeldFile(state);
    if (state.heldFd < 0) {
      int fd = OpenLog(state.path);
      if (fd < 0) break;
      state.heldFd = fd;
      state.heldGeneration = state.fileGeneration.load();
      state.heldCheckedTick = PlatformTickMs();
    }
    if (LogRotatingOnThisThread()) return state.heldFd;
    if (LogFlock(state.heldFd, LOCK_SH) != 0 || StillTheLog(state, state.heldFd)) return state.heldFd;
    LogCloseHeldFile(state);  // rotated away: open the new log
  }
  *error = PlatformErrorFromErrno(errno);
  return -1;
}

}  // namespace

void LogAppendToHeldFile(LogState& state, const char* line, size_t length) {
  uint32_t error = 0;
  int fd = AcquireHeldFile(state, &error);
  if (fd < 0) {
    LogReportWriteError(error);
  } else {
    if (!LogWriteLine(fd, line, length, &error)) LogReportWriteError(error);
    if (!LogRotatingOnThisThread()) LogFlock(fd, LOCK_UN);
  }
  LogEcho(line, length);
}

void LogCloseHeldFile(LogState& state) {
  if (state.heldFd < 0) return;
  // In a forked child the descriptor still shares the parent's lock: closing our copy
  // leaves the parent's lock in place.
  close(state.heldFd);
  state.heldFd = -1;
}
