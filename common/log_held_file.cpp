// The log file held open while threads of this copy are inside LogPrintf (direct mode).
// The first line opens it with its shared flock (a rotation, which archives under an
// exclusive flock and then deletes, stays out meanwhile) and each thread appends its own
// line straight onto it with one write (O_APPEND keeps lines whole). The log lock guards
// opening and closing, not the writes: while the file is open a line takes it with one
// counter step and no lock, and the thread that closes it (under the log lock) first
// shuts new lines out and waits for those writing. The last thread to leave closes the
// file, so no handle is kept while nobody logs. A hold that lasts is renewed now and then
// (closed and opened again); when a rotation waits for the log meanwhile (the kernel's
// lock list shows an exclusive flock blocked on it), the renewal pauses a moment after
// letting go, so that the rotation gets its turn instead of losing every race. The
// console echoes of lines written while other threads are inside go out together.
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <mutex>
#include <new>

#include "common/log_internal.h"
#include "platform/clock.h"

namespace {

// While lines keep coming the file stays open with its shared flock for at most this
// long; then the next line lets go of it and opens the log afresh.
constexpr uint64_t kHoldMs = 50;
// The pause after letting go of the log for a rotation that waits for it.
constexpr uint32_t kHandOverMs = 2;
// Echoes collected while other threads log go out once they reach this size.
constexpr size_t kEchoBatchBytes = 4096;
// Set in heldUsers while the file is being closed: no new line takes it.
constexpr uint32_t kHeldClosing = 1u << 31;

// A forked child has none of its parent's other threads and must not keep the parent's
// file (its flock belongs to the open file, which the child shares): the child's copy
// of the descriptor is closed, the parent's lock stays.
void ForgetHeldFileInChild() {
  LogState& state = LogGetState();
  int fd = state.heldFd.exchange(-1);
  if (fd >= 0) close(fd);
  state.linesActive.store(0);
  state.heldUsers.store(0);  // no thread of the child is writing
  state.echoGuard.Reset();  // nor echoing
  state.echoPending.clear();  // the parent's lines: the parent echoes them
}

// The caller holds echoGuard.
void WriteEchoes(LogState& state) {
  if (state.echoPending.empty()) return;
  LogEcho(state.echoPending.data(), state.echoPending.size());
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

// 1 when some process waits for an exclusive flock on the open file fd (a rotation):
// the kernel lists a blocked lock as "-> FLOCK ... WRITE pid maj:min:inode ...".
bool ExclusiveLockWaitsFor(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  char file[64];
  snprintf(file, sizeof file, " %02x:%02x:%lu ", major(st.st_dev), minor(st.st_dev),
           static_cast<unsigned long>(st.st_ino));
  FILE* locks = fopen("/proc/locks", "re");
  if (!locks) return false;
  bool waits = false;
  char line[256];
  while (!waits && fgets(line, sizeof line, locks)) {
    waits = strstr(line, "-> FLOCK") && strstr(line, " WRITE ") && strstr(line, file);
  }
  fclose(locks);
  return waits;
}

// Opens the log for the held session; the caller holds the log lock.
int OpenHeldFile(LogState& state, uint32_t* error) {
  int fd = LogOpenForAppend(state.path, error);
  if (fd < 0) return -1;
  state.heldGeneration.store(state.fileGeneration.load());
  state.heldOpenedTick.store(PlatformTickMs());
  state.heldFd.store(fd);
  return fd;
}

}  // namespace

void LogEnterLine(LogState& state) {
  static std::once_flag forkHandler;
  std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, ForgetHeldFileInChild); });
  state.linesActive.fetch_add(1);
}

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
  if (fd >= 0 && HeldFileDue(state)) {
    // Opened afresh, after a rotation that waits for the log.
    bool rotationWaits = ExclusiveLockWaitsFor(fd);
    LogCloseHeldFile(state);
    if (rotationWaits) PlatformSleepMs(kHandOverMs);
    fd = -1;
  }
  if (fd < 0) {
    uint32_t error = 0;
    fd = OpenHeldFile(state, &error);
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
  bool written = LogWriteLine(fd, line, length, &error);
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
    LogEcho(line, length);
    return;
  }
  state.echoPending.append(line, length);
  if (state.linesActive.load() <= 1 || state.echoPending.size() >= kEchoBatchBytes) WriteEchoes(state);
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
  if (fd >= 0) LogCloseFile(fd);  // and with it the shared flock
  state.heldUsers.fetch_and(~kHeldClosing);
}
