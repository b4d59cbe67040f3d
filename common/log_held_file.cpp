// The log file held open while threads of this copy are inside LogPrintf (direct mode).
// The first line opens it with the shared flock of its lock file (a rotation, which
// archives under the exclusive flock and then deletes, stays out meanwhile) and each
// thread appends its own line straight onto it with one write (O_APPEND keeps lines
// whole). The log lock guards opening and closing, not the writes: while the file is
// open a line takes it with one counter step and no lock, and the thread that closes it
// (under the log lock) first shuts new lines out and waits for those writing. The last
// thread to leave closes the file, so no handle is kept while nobody logs. A hold that
// lasts is renewed now and then (closed and opened again); when a rotation waits for the
// log meanwhile (it marks the lock file), the renewal gives it a moment to take the log
// first. The console echoes of lines written while other threads are inside go out
// together.
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "common/log_internal.h"
#include "common/owner_lock.h"
#include "platform/clock.h"

namespace {

// While lines keep coming the file stays open with its shared flock for at most this
// long; then the next line lets go of it and opens the log afresh.
constexpr uint64_t kHoldMs = 50;
// How long a renewal lets a rotation that waits for the log take it first.
constexpr uint32_t kHandOverMs = 100;
// Set in heldUsers while the file is being closed: no new line takes it.
constexpr uint32_t kHeldClosing = 1u << 31;

// The caller holds echoGuard.
void WriteEchoes(LogState& state) {
  if (state.echoPending.empty()) return;
  LogEchoLocked(state, state.echoPending.data(), state.echoPending.size());
  state.echoPending.clear();
}

// A line lets go of the held file; the last to finish while it is being closed wakes
// the closing thread.
void LetGoOfHeldFile(LogState& state) {
  if (state.heldUsers.fetch_sub(1) == (kHeldClosing | 1)) state.heldUsers.notify_all();
}

// 1 when the held file is due to be opened afresh: a failed write, a new set-up, or
// held long enough.
bool HeldFileDue(const LogState& state) {
  return state.heldStale.load() || state.heldGeneration.load() != state.fileGeneration.load() ||
         PlatformTickMs() - state.heldOpenedTick.load() >= kHoldMs;
}

// Opens the log for the held session; the caller holds the log lock.
int OpenHeldFile(LogState& state, uint32_t yieldMs, uint32_t* error) {
  int lockFd = -1;
  int fd = LogOpenForAppend(state.path, &lockFd, error, yieldMs);
  if (fd < 0) return -1;
  state.heldLockFd.store(lockFd);
  state.heldGeneration.store(state.fileGeneration.load());
  state.heldOpenedTick.store(PlatformTickMs());
  state.heldFd.store(fd);
  return fd;
}

}  // namespace

void LogEnterLine(LogState& state) { state.linesActive.fetch_add(1); }

int LogTakeHeldFileNow(LogState& state) {
  if (state.heldUsers.fetch_add(1) & kHeldClosing) {
    LetGoOfHeldFile(state);
    return -1;
  }
  // Taken: the file stays open until this line lets go of it.
  int fd = state.heldFd.load();
  if (fd >= 0 && !HeldFileDue(state)) return fd;
  LetGoOfHeldFile(state);
  return -1;
}

int LogTakeHeldFile(LogState& state) {
  int fd = state.heldFd.load();
  bool rotationWaits = false;
  if (fd >= 0 && HeldFileDue(state)) {
    // Opened afresh, after a rotation that waits for the log.
    rotationWaits = LogRotationWaits(state.heldLockFd.load());
    LogCloseHeldFile(state);
    fd = -1;
  }
  if (fd < 0) {
    LogRotateIfDue(state);  // nothing of this copy holds the log now
    uint32_t error = 0;
    fd = OpenHeldFile(state, rotationWaits ? kHandOverMs : 0, &error);
    if (fd < 0) {
      LogReportWriteError(error);
      return -1;
    }
  }
  state.heldUsers.fetch_add(1);  // never closing here: closing takes the log lock
  return fd;
}

void LogWriteHeld(LogState& state, int fd, const char* line, size_t length) {
  uint32_t error = 0;
  bool written = LogWriteLine(fd, state.heldLockFd.load(), line, length, &error);
  LetGoOfHeldFile(state);
  if (!written) {
    // The torn-line repair may have let go of the shared flock for a moment: the next
    // line opens the log afresh.
    state.heldStale.store(true);
    LogReportWriteError(error);
  }
}

void LogEchoHeld(LogState& state, const char* line, size_t length) {
  if (!state.echo.load(std::memory_order_relaxed)) return;
  std::lock_guard<LogEchoMutex> guard(state.echoGuard);
  if (state.echoPending.empty() && state.linesActive.load() <= 1) {
    LogEchoLocked(state, line, length);
    return;
  }
  // One write takes at most kLogEchoChunk bytes of whole lines.
  if (state.echoPending.size() + length > kLogEchoChunk) WriteEchoes(state);
  state.echoPending.append(line, length);
  if (state.linesActive.load() <= 1 || state.echoPending.size() + length > kLogEchoChunk) WriteEchoes(state);
}

void LogLeaveLine(LogState& state, bool waitForLock) {
  if (state.linesActive.fetch_sub(1) != 1) return;  // others on their way close it
  if (waitForLock) {
    if (!LockEnter(&state.lock, state.lockTimeoutMs.load(std::memory_order_relaxed), kLogLockSite,
                   kLogLineEnterLine)) {
      return;
    }
    if (state.linesActive.load() == 0) LogCloseHeldFile(state);
    LockLeave(&state.lock, kLogLockSite, kLogLineLeaveLine);
    return;
  }
  // This line may not wait for the log lock (its wait ran out, or it was written
  // without the lock), and no other line is on its way: the file that an earlier line
  // kept open is closed when the lock is free now (else the next line does it).
  if (pthread_mutex_trylock(&state.lock.mutex) != 0) return;
  if (state.linesActive.load() == 0) LogCloseHeldFile(state);
  pthread_mutex_unlock(&state.lock.mutex);
}

void LogCloseHeldFile(LogState& state) {
  {
    std::lock_guard<LogEchoMutex> guard(state.echoGuard);
    WriteEchoes(state);
  }
  // No new line takes the file; the lines writing to it finish first.
  state.heldUsers.fetch_or(kHeldClosing);
  for (uint32_t users; (users = state.heldUsers.load()) != kHeldClosing;) state.heldUsers.wait(users);
  int fd = state.heldFd.exchange(-1);
  state.heldStale.store(false);
  LogCloseFile(fd, state.heldLockFd.exchange(-1));  // and with it the shared flock
  state.heldUsers.fetch_and(~kHeldClosing);
}
