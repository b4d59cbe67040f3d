// The file side of the text log: one append under a shared flock of the log's lock file
// (a rotation holds it exclusively, so a line never lands in a log that is being
// archived) that never leaves a torn line behind, the console echo that never blocks,
// the bounded deferred queue with its writer thread, and the report of write failures
// to the event log.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/binlog.h"
#include "common/event_report.h"
#include "common/log_internal.h"
#include "common/owner_lock.h"
#include "common/security.h"
#include "common/strings.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/own_place.h"

namespace {

constexpr uint32_t kWriterPeriodMs = 100;
// How long a line waits for its shared lock while another process of this user rotates
// (or cuts a torn line); then it is written without the lock.
constexpr uint32_t kAppendLockWaitMs = 5000;
static_assert(kLogEchoChunk <= PIPE_BUF, "a pipe takes an echo whole or not at all");
constexpr uint16_t kEventTypeError = 1;
constexpr uint16_t kEventCategoryLog = 4;
constexpr uint32_t kEventLogWriteError = 0xC00203F5u;

// Takes the oldest queued line under the log lock; null when the queue is empty or
// the lock could not be had (*stop is then set).
char* TakeQueuedLine(LogState& state, bool* stop) {
  if (!LockEnter(&state.lock, state.lockTimeoutMs.load(), kLogLockSite, kLogQueueEnterLine)) {
    *stop = true;
    return nullptr;
  }
  char* line = nullptr;
  if (!state.queue.empty()) {
    line = state.queue.front();
    state.queue.pop_front();
  }
  LockLeave(&state.lock, kLogLockSite, kLogQueueLeaveLine);
  return line;
}

bool QueueIsEmpty(LogState& state) {
  std::call_once(state.lockReady, [&state] { LockInit(&state.lock); });
  if (!LockEnter(&state.lock, state.lockTimeoutMs.load(), kLogLockSite, kLogQueueEnterLine)) return true;
  bool empty = state.queue.empty();
  LockLeave(&state.lock, kLogLockSite, kLogQueueLeaveLine);
  return empty;
}

// Writes queued lines into the open file one at a time, each taken off the queue
// under the lock and written outside it, until the queue is empty.
void WriteQueuedLines(LogState& state, int fd, int lockFd) {
  bool stop = false;
  while (char* line = TakeQueuedLine(state, &stop)) {
    size_t length = strlen(line);
    uint32_t error = 0;
    if (!LogWriteLine(fd, lockFd, line, length, &error)) LogReportWriteError(error);
    LogEcho(line, length);
    free(line);
  }
}

// Cuts the first `written` bytes of a line off the end of the file again, so that the
// next line does not continue a torn one. Other writers append under the shared lock:
// the cut waits (bounded) for the exclusive lock and is made only when nothing followed
// the torn part (a line behind it stays, and so, then, does the torn part). Without the
// lock (lockFd -1) only the rotating thread, which holds it exclusively, cuts.
void TakeBackTornLine(int fd, int lockFd, size_t written) {
  off_t end = lseek(fd, 0, SEEK_CUR);  // an append leaves the offset at its own end
  if (end < static_cast<off_t>(written)) return;
  const bool rotating = LogRotatingOnThisThread();
  if (!rotating && (lockFd < 0 || !OwnerLockTake(lockFd, LOCK_EX, kAppendLockWaitMs))) return;
  struct stat now;
  if (fstat(fd, &now) == 0 && now.st_size == end) {
    int ignored = ftruncate(fd, end - static_cast<off_t>(written));
    (void)ignored;
  }
  if (!rotating) OwnerLockTake(lockFd, LOCK_SH, kAppendLockWaitMs);
}

// The shared lock of the log's lock file, taken within kAppendLockWaitMs (after up to
// yieldMs for a rotation that waits); -1 when it cannot be had.
int TakeAppendLock(const char* path, uint32_t yieldMs) {
  int lockFd = OwnPlaceOpenLock(path);
  if (lockFd < 0) return -1;
  for (uint32_t waited = 0; waited < yieldMs && LogRotationWaits(lockFd); ++waited) OwnerLockSleepMs(1);
  if (!OwnerLockTake(lockFd, LOCK_SH, kAppendLockWaitMs)) {
    close(lockFd);
    return -1;
  }
  return lockFd;
}

// Standard error as the process (or, for a module loaded later, this copy) found it at
// its start: when descriptor 2 was closed then, whatever file opens later gets that
// number (a lock file, a log), and no echo may land there.
bool gStandardErrorAtStart = false;
__attribute__((constructor(101))) void NoteStandardErrorAtStart() {
  gStandardErrorAtStart = fcntl(STDERR_FILENO, F_GETFD) != -1;
}

// Where echoes go: a descriptor on standard error that never blocks. A pipe, FIFO or
// terminal is opened anew (a description of our own, with O_NONBLOCK, leaving the
// shared one as it is); a socket is sent to without waiting; a file takes the write as it
// is. Looked at again whenever standard error is another file than before (a redirect
// is followed). -1: nothing, and always so when descriptor 2 was closed at the start.
int EchoTarget(LogState& state) {
  if (!gStandardErrorAtStart) return -1;
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0) return -1;
  if (state.echoFd >= 0 && st.st_dev == state.echoDev && st.st_ino == state.echoIno) return state.echoFd;
  if (state.echoFd > STDERR_FILENO) close(state.echoFd);
  state.echoFd = STDERR_FILENO;
  state.echoSocket = S_ISSOCK(st.st_mode);
  state.echoPipe = S_ISFIFO(st.st_mode);
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    state.echoFd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  state.echoDev = st.st_dev;
  state.echoIno = st.st_ino;
  return state.echoFd;
}

// Whether SIGPIPE is pending for this thread itself, where the write's own lands (and
// merges with one there), not for the whole process, where a kill() of another puts it:
// read from the thread's status; where that can't be read, pending at all.
bool PipeSignalPendingForThread() {
  char status[8192];
  size_t got = 0;
  int fd = open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t n;
    while (got < sizeof status - 1 && ((n = read(fd, status + got, sizeof status - 1 - got)) > 0 ||
                                       (n < 0 && errno == EINTR))) {
      if (n > 0) got += static_cast<size_t>(n);
    }
    close(fd);
  }
  status[got] = '\0';
  if (const char* field = strstr(status, "\nSigPnd:")) {
    const unsigned long long mask = strtoull(field + strlen("\nSigPnd:"), nullptr, 16);
    return ((mask >> (SIGPIPE - 1)) & 1u) != 0;
  }
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// write to a pipe or FIFO whose reader may have gone: EPIPE then, never SIGPIPE. The
// signal is blocked in this thread for the write (the process's disposition stays as it
// is), and one that the write raised is taken back before it is let through again; one
// pending before (the program's own) stays, once.
ssize_t WriteToPipe(int fd, const char* text, size_t length) {
  sigset_t pipeOnly, before, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
  // Only a thread that blocks the signal itself can have one pending already.
  const bool pendingBefore = sigismember(&before, SIGPIPE) == 1 && sigpending(&pending) == 0 &&
                             sigismember(&pending, SIGPIPE) == 1 && PipeSignalPendingForThread();
  ssize_t written;
  while ((written = write(fd, text, length)) < 0 && errno == EINTR) {
  }
  const int saved = errno;
  if (written < 0 && saved == EPIPE && !pendingBefore) {
    const struct timespec none = {0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  return written;
}

// Lines (CR LF ends) in text.
uint64_t CountLines(const char* text, size_t length) {
  uint64_t lines = 0;
  for (size_t i = 0; i < length; ++i) lines += text[i] == '\n';
  return lines ? lines : 1;
}

}  // namespace

int LogFlock(int fd, int operation) {
  int rc;
  while ((rc = flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return rc;
}

int LogOpenForAppend(const char* path, int* lockFd, uint32_t* error, uint32_t yieldMs) {
  const LogFileAttributes* attributes = LogFileSecurityAttributes(0);
  // Never through a link; O_NONBLOCK keeps a FIFO from holding the open and, on the
  // regular file that alone is written, changes nothing, so it stays set.
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK |
              (attributes->inheritHandle ? 0 : O_CLOEXEC);
  // Any other writer waits (bounded) for a rotation, which deletes the log only while
  // it holds the lock exclusively: under the shared lock the name stays on one file.
  *lockFd = LogRotatingOnThisThread() ? -1 : TakeAppendLock(path, yieldMs);
  int fd = open(path, flags, attributes->newFileMode);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  int saved = fd < 0 ? errno : EACCES;
  if (fd >= 0 && S_ISDIR(st.st_mode)) saved = EISDIR;  // else a FIFO, device or socket at the name
  if (fd >= 0) close(fd);
  if (*lockFd >= 0) close(*lockFd);
  *lockFd = -1;
  *error = PlatformErrorFromErrno(saved);
  return -1;
}

int LogWriteLine(int fd, int lockFd, const char* line, size_t length, uint32_t* error) {
  ssize_t written;
  while ((written = write(fd, line, length)) < 0 && errno == EINTR) {
  }
  if (written == static_cast<ssize_t>(length)) return 1;
  *error = written < 0 ? PlatformErrorFromErrno(errno) : kErrorDiskFull;
  if (written > 0) TakeBackTornLine(fd, lockFd, static_cast<size_t>(written));
  return 0;
}

void LogCloseFile(int fd, int lockFd) {
  if (fd >= 0) close(fd);
  if (lockFd >= 0) close(lockFd);
}

bool LogRotationWaits(int lockFd) {
  if (lockFd < 0) return false;
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_len = 1;
  return fcntl(lockFd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

void LogEchoLocked(LogState& state, const char* text, size_t length) {
  if (!state.echo.load(std::memory_order_relaxed) || length == 0) return;
  int fd = EchoTarget(state);
  ssize_t written = -1;
  if (fd >= 0) {
    if (state.echoSocket && fd == STDERR_FILENO) {
      while ((written = send(fd, text, length, MSG_DONTWAIT | MSG_NOSIGNAL)) < 0 && errno == EINTR) {
      }
    } else if (state.echoPipe) {
      written = WriteToPipe(fd, text, length);
    } else {
      while ((written = write(fd, text, length)) < 0 && errno == EINTR) {
      }
    }
  }
  if (written == static_cast<ssize_t>(length)) return;
  size_t done = written > 0 ? static_cast<size_t>(written) : 0;
  state.echoDropped.fetch_add(CountLines(text + done, length - done), std::memory_order_relaxed);
}

void LogEcho(const char* line, size_t length) {
  LogState& state = LogGetState();
  if (!state.echo.load(std::memory_order_relaxed)) return;
  std::lock_guard<LogEchoMutex> guard(state.echoGuard);
  LogEchoLocked(state, line, length);
}

void LogReportWriteError(uint32_t code) {
  LogState& state = LogGetState();
  if (state.lastReportedError.exchange(code) == code) return;
  char message[256];
  SystemErrorText(code, message, sizeof message);
  std::string built = std::string("\n'") + state.path + "'\n(" + std::to_string(code) + ") " + message + "\n";
  char text[320];  // at most 319 bytes of it
  StrLCopy(text, built.c_str(), sizeof text);
  ReportEventMessage(kEventTypeError, kEventCategoryLog, kEventLogWriteError, text);
}

namespace {
thread_local bool tWritingQueue = false;
}  // namespace

int LogWritingQueueOnThisThread() { return tWritingQueue ? 1 : 0; }

// The queued lines go into the log, opened once for them, then line (when given); when
// the log cannot be opened that is reported, the queued lines stay queued and line is
// lost. One thread at a time writes the queue, so lines keep their order.
void LogWriteQueueAndLine(LogState& state, const char* line, size_t length) {
  pthread_mutex_lock(&state.queueWriteGuard);
  tWritingQueue = true;
  LogRotateIfDue(state);
  uint32_t error = 0;
  int lockFd = -1;
  int fd = LogOpenForAppend(state.path, &lockFd, &error);
  if (fd < 0) {
    LogReportWriteError(error);
  } else {
    WriteQueuedLines(state, fd, lockFd);
    if (line) {
      if (!LogWriteLine(fd, lockFd, line, length, &error)) LogReportWriteError(error);
      LogEcho(line, length);
    }
    LogCloseFile(fd, lockFd);
  }
  tWritingQueue = false;
  pthread_mutex_unlock(&state.queueWriteGuard);
}

void LogFlushQueue() {
  LogState& state = LogGetState();
  if (tWritingQueue || QueueIsEmpty(state)) return;  // this thread writes it already
  LogWriteQueueAndLine(state, nullptr, 0);
}

void LogFlushAll() {
  LogFlushQueue();
  BinLogFlush();
}

// At the normal priority: a writer that a busy process never let run would hold up
// the end of the process, which waits for it.
uint32_t LogWriterThread(void*) {
  LogState& state = LogGetState();
  for (;;) {
    PlatformSleepMs(kWriterPeriodMs);
    if (LogWriterStopping()) return 0;  // the copy goes away: its teardown writes the rest
    if (QueueIsEmpty(state)) continue;
    LogWriteQueueAndLine(state, nullptr, 0);
  }
}
