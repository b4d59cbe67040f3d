// The log file held open while threads of this copy are inside LogPrintf (direct mode).
// The first line opens it with its shared flock (a rotation, which archives under an
// exclusive flock and then deletes, stays out meanwhile) and each thread appends its own
// line straight onto it with one write (O_APPEND keeps lines whole); the log lock guards
// opening and closing, not the write itself. The last thread to leave closes the file, so no handle is kept while nobody logs. A hold that lasts is renewed now
// and then (closed and opened again); when a rotation waits for the log meanwhile (the
// kernel's lock list shows an exclusive flock blocked on it), the renewal pauses a moment
// after letting go, so that the rotation gets its turn instead of losing every race.
// The console echoes of lines written while other threads are inside go out together.
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <shared_mutex>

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

// A forked child has none of its parent's other threads and must not keep the parent's
// file (its flock belongs to the open file, which the child shares): the child's copy
// of the descriptor is closed, the parent's lock stays.
void ForgetHeldFileInChild() {
  LogState& state = LogGetState();
  int fd = state.heldFd.exchange(-1);
  if (fd >= 0) close(fd);
  state.linesActive.store(0);
  state.echoPending.clear();  // the parent's lines: the parent echoes them
  new (&state.heldUse) std::shared_mutex;  // no thread of the child is writing
}

void WriteEchoes(LogState& state) {
  if (state.echoPending.empty()) return;
  LogEcho(state.echoPending.data(), state.echoPending.size());
  state.echoPending.clear();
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
  state.heldFd.store(fd);
  state.heldGeneration = state.fileGeneration.load();
  state.heldOpenedTick = PlatformTickMs();
  return fd;
}

}  // namespace

void LogEnterLine(LogState& state) {
  static std::once_flag forkHandler;
  std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, ForgetHeldFileInChild); });
  state.linesActive.fetch_add(1);
}

int LogTakeHeldFile(LogState& state) {
  int fd = state.heldFd.load();
  if (fd >= 0 && (state.heldStale.load() || state.heldGeneration != state.fileGeneration.load() ||
                  PlatformTickMs() - state.heldOpenedTick >= kHoldMs)) {
    // A failed write, a new set-up, or held long enough: open afresh, after a rotation
    // that waits for the log.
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
  state.heldUse.lock_shared();
  return fd;
}

void LogWriteHeld(LogState& state, int fd, const char* line, size_t length) {
  uint32_t error = 0;
  bool written = LogWriteLine(fd, line, length, &error);
  state.heldUse.unlock_shared();
  if (!written) {
    // The torn-line repair may have let go of the shared flock for a moment: the next
    // line opens the log afresh.
    state.heldStale.store(true);
    LogReportWriteError(error);
  }
}

void LogEchoHeld(LogState& state, const char* line, size_t length) {
  if (!state.echo.load(std::memory_order_relaxed)) return;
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
  // This line's wait for the log lock ran out, and no other line is on its way: the
  // file that an earlier line kept open is closed when the lock is free now (else the
  // next line does it).
  if (pthread_mutex_trylock(&state.lock.mutex) != 0) return;
  if (state.linesActive.load() == 0) LogCloseHeldFile(state);
  pthread_mutex_unlock(&state.lock.mutex);
}

void LogCloseHeldFile(LogState& state) {
  WriteEchoes(state);
  std::unique_lock<std::shared_mutex> noWriter(state.heldUse);  // lines at work finish first
  int fd = state.heldFd.exchange(-1);
  state.heldStale.store(false);
  if (fd >= 0) LogCloseFile(fd);  // and with it the shared flock
}
