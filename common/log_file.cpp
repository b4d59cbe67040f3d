// The file side of the text log: one append under a shared flock (a rotation holds
// the file exclusively, so a line never lands in a log that is being archived) that
// never leaves a torn line behind, the console echo, the deferred queue with its writer
// thread, and the report of write failures to the event log.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/binlog.h"
#include "common/event_report.h"
#include "common/log_internal.h"
#include "common/security.h"
#include "common/strings.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace {

constexpr int kReopenAttempts = 8;
constexpr uint32_t kWriterPeriodMs = 100;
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
void WriteQueuedLines(LogState& state, int fd) {
  bool stop = false;
  while (char* line = TakeQueuedLine(state, &stop)) {
    size_t length = strlen(line);
    uint32_t error = 0;
    if (!LogWriteLine(fd, line, length, &error)) LogReportWriteError(error);
    LogEcho(line, length);
    free(line);
  }
}

// Cuts the first `written` bytes of a line off the end of the file again, so that the
// next line does not continue a torn one. Other writers append under the shared lock:
// the cut waits for the exclusive lock and is made only when nothing followed the torn
// part (a line behind it stays, and so, then, does the torn part).
void TakeBackTornLine(int fd, size_t written) {
  off_t end = lseek(fd, 0, SEEK_CUR);  // an append leaves the offset at its own end
  if (end < static_cast<off_t>(written)) return;
  bool exclusive = !LogRotatingOnThisThread();  // the rotation holds the file itself
  if (exclusive && LogFlock(fd, LOCK_EX) != 0) return;
  struct stat now;
  if (fstat(fd, &now) == 0 && now.st_size == end) {
    int ignored = ftruncate(fd, end - static_cast<off_t>(written));
    (void)ignored;
  }
  if (exclusive) LogFlock(fd, LOCK_SH);
}

}  // namespace

int LogFlock(int fd, int operation) {
  int rc;
  while ((rc = flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return rc;
}

int LogStillNamesFile(int fd, const char* path) {
  struct stat open, named;
  if (fstat(fd, &open) != 0 || stat(path, &named) != 0) return 0;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int LogOpenForAppend(const char* path, uint32_t* error) {
  const LogFileAttributes* attributes = LogFileSecurityAttributes(0);
  // Never through a link; O_NONBLOCK keeps a FIFO from holding the open and, on the
  // regular file that alone is written, changes nothing, so it stays set.
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK |
              (attributes->inheritHandle ? 0 : O_CLOEXEC);
  const bool rotating = LogRotatingOnThisThread();  // it holds the file itself
  for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
    int fd = open(path, flags, attributes->newFileMode);
    if (fd < 0) break;
    // Any other writer waits for a rotation; a file system without flock is written
    // as it is. One fstat after the lock tells both what was opened and whether a
    // rotation deleted it meanwhile.
    if (!rotating) LogFlock(fd, LOCK_SH);
    struct stat st;
    if (fstat(fd, &st) != 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      break;
    }
    if (!S_ISREG(st.st_mode)) {  // a folder, FIFO, device or socket at the name
      close(fd);
      errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
      break;
    }
    if (st.st_nlink > 0 || rotating) return fd;
    close(fd);  // rotated away while we waited: open the new log
  }
  *error = PlatformErrorFromErrno(errno);
  return -1;
}

int LogWriteLine(int fd, const char* line, size_t length, uint32_t* error) {
  ssize_t written;
  while ((written = write(fd, line, length)) < 0 && errno == EINTR) {
  }
  if (written == static_cast<ssize_t>(length)) return 1;
  *error = written < 0 ? PlatformErrorFromErrno(errno) : kErrorDiskFull;
  if (written > 0) TakeBackTornLine(fd, static_cast<size_t>(written));
  return 0;
}

void LogCloseFile(int fd) { close(fd); }

void LogEcho(const char* line, size_t length) {
  if (!LogGetState().echo.load(std::memory_order_relaxed)) return;
  ssize_t ignored = write(STDERR_FILENO, line, length);
  (void)ignored;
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

void LogFlushQueue() {
  LogState& state = LogGetState();
  if (QueueIsEmpty(state)) return;
  uint32_t error = 0;
  int fd = LogOpenForAppend(state.path, &error);
  if (fd < 0) {
    LogReportWriteError(error);
    return;
  }
  WriteQueuedLines(state, fd);
  LogCloseFile(fd);
}

void LogFlushAll() {
  LogFlushQueue();
  BinLogFlush();
}

uint32_t LogWriterThread(void*) {
  struct sched_param idle = {};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
  LogState& state = LogGetState();
  for (;;) {
    PlatformSleepMs(kWriterPeriodMs);
    if (LogWriterStopping()) return 0;  // the copy goes away: its teardown writes the rest
    if (QueueIsEmpty(state)) continue;
    uint32_t error = 0;
    int fd = LogOpenForAppend(state.path, &error);
    if (fd < 0) {
      LogReportWriteError(error);
      continue;
    }
    WriteQueuedLines(state, fd);
    LogCloseFile(fd);
  }
}
