// The line writer of the text log: formats one line on the stack (the time stamp once
// a second), sets the copy up on its first line, and appends the line to the file held
// open while threads log (or queues it under the log lock in deferred mode). Also the plain getters and
// setters of the copy's state and the test seam.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/log_internal.h"
#include "common/threads.h"
#include "common/times.h"
#include "platform/module_copy.h"
#include "platform/own_place.h"

namespace {

constexpr size_t kStampSize = 32;
constexpr size_t kMessageSize = 224;  // 223 bytes and the terminator
constexpr size_t kCutKeep = 219;      // a cut message keeps these bytes, then " ..."
constexpr size_t kLineSize = 260;
static_assert(1 + (kStampSize - 1) + 2 + kMessageSize + 2 <= kLineSize, "a whole line fits");

// The time stamp of the current second, formatted once per second and thread.
const char* CurrentStamp() {
  static thread_local Time32 second = 0;
  static thread_local char stamp[kStampSize] = {0};
  Time32 now = TimeNow();
  if (now != second || !stamp[0]) {
    TimeFormatNumeric(now, stamp, sizeof stamp);
    second = now;
  }
  return stamp;
}

// Appends the line with an open of its own: open, one write, close (for a line written
// without the log lock). Failures go to the event log.
void AppendLineOnce(LogState& state, const char* line, size_t length) {
  uint32_t error = 0;
  int lockFd = -1;
  int fd = LogOpenForAppend(state.path, &lockFd, &error);
  if (fd < 0) {
    LogReportWriteError(error);
  } else {
    if (!LogWriteLine(fd, lockFd, line, length, &error)) LogReportWriteError(error);
    LogCloseFile(fd, lockFd);
  }
  LogEcho(line, length);
}

// Queues a copy of the line; false when the queue is full (the line is not queued).
bool QueueLine(LogState& state, const char* line) {
  if (state.queue.size() >= kLogQueueMaxLines) return false;
  char* copy = strdup(line);
  if (!copy) return true;  // no heap: the line is dropped
  state.queue.push_back(copy);
  return true;
}

}  // namespace

LogState& LogGetState() {
  static LogState* state = new LogState;
  return *state;
}

namespace {

// A module's copy goes away with the module: its state is freed once nothing in it can
// log any more (the writer threads were joined by the teardowns numbered higher, which
// run first). The program's copy keeps its state until the process ends.
__attribute__((destructor(120))) void FreeStateOfUnloadedModule() {
  if (!PlatformCopyIsInModule() || !ThreadInLoadingProcess()) return;
  LogState& state = LogGetState();
  for (char* line : state.queue) free(line);
  state.queue.clear();
  LogCloseHeldFile(state);
  if (state.noLogFd >= 0) close(state.noLogFd);
  state.noLogFd = -1;
  delete &state;
}

}  // namespace

void LogPrintf(const char* format, ...) {
  LogState& state = LogGetState();
  if (state.mode.load(std::memory_order_relaxed) == LogModeOff) return;
  if (OwnPlaceNoticePending()) LogPlaceNotices();
  // In a copy that is set up, the line counts as under way from here, its formatting
  // included: the file stays open for threads that log one line after another.
  bool underWay = state.pathReady.load(std::memory_order_acquire);
  if (underWay) LogEnterLine(state);

  // "[stamp] ", the message formatted straight behind it, then CR LF: one pass.
  char line[kLineSize];
  const char* stamp = CurrentStamp();
  const size_t stampLength = strnlen(stamp, kStampSize - 1);
  line[0] = '[';
  memcpy(line + 1, stamp, stampLength);
  memcpy(line + 1 + stampLength, "] ", 2);
  char* message = line + stampLength + 3;
  message[0] = 0;
  int needed = 0;
  if (format) {  // a null format writes an empty message
    va_list args;
    va_start(args, format);
    needed = vsnprintf(message, kMessageSize, format, args);
    va_end(args);
  }
  message[kMessageSize - 1] = 0;
  if (needed >= static_cast<int>(kMessageSize)) memcpy(message + kCutKeep, " ...", 5);
  char* end = message;
  for (; *end; ++end) {
    if (static_cast<unsigned char>(*end) < 0x20) *end = ' ';
  }
  memcpy(end, "\r\n", 3);
  const int length = static_cast<int>(end + 2 - line);

  if (!underWay) {
    if (!state.pathReady.load(std::memory_order_acquire) && !LogSetUp()) return;
    LogEnterLine(state);
  }

  const bool deferred = state.flags.load(std::memory_order_relaxed) & LogFlagDeferred;
  // A warning about the log lock itself must not wait for that lock again: written
  // without it (the file append needs no lock of ours), or dropped when queued. A line
  // of a rotation in progress is written without it too: the rotation holds the log
  // exclusively, and a thread with the log lock may be waiting for the rotation.
  if (LockWarningSection() == &state.lock || (LogRotatingOnThisThread() && !deferred)) {
    if (!deferred) AppendLineOnce(state, line, static_cast<size_t>(length));
    LogLeaveLine(state, false);
    return;
  }

  // The file that other threads hold open takes the line without the log lock; else the
  // lock opens it (or queues the line).
  int fd = deferred ? -1 : LogTakeHeldFileNow(state);
  bool queueFull = false;
  if (fd < 0) {
    if (!LockEnter(&state.lock, state.lockTimeoutMs.load(std::memory_order_relaxed), kLogLockSite,
                   kLogLineEnterLine)) {
      LogLeaveLine(state, false);
      return;  // the line is dropped
    }
    if (deferred) {
      queueFull = !QueueLine(state, line);
    } else {
      fd = LogTakeHeldFile(state);
    }
    LockLeave(&state.lock, kLogLockSite, kLogLineLeaveLine);
    if (queueFull && LogWritingQueueOnThisThread()) {
      AppendLineOnce(state, line, static_cast<size_t>(length));
    } else if (queueFull) {
      LogWriteQueueAndLine(state, line, static_cast<size_t>(length));
    }
    if (deferred && state.childWriterDue.load(std::memory_order_relaxed) && state.childWriterDue.exchange(0)) {
      state.writerStarted.store(1);
      LogStartWriter();
    }
  }
  if (fd >= 0) LogWriteHeld(state, fd, line, static_cast<size_t>(length));
  if (!deferred) LogEchoHeld(state, line, static_cast<size_t>(length));  // also when not written
  LogLeaveLine(state, true);
}

void LogSetMode(int mode) {
  LogState& state = LogGetState();
  if (mode == LogModeOff) {
    LogNoLogMutexCreate(state);
  } else if (state.mode.load() == LogModeOff) {
    // Switched on again: the next line runs the set-up again.
    state.pathReady.store(0, std::memory_order_release);
  }
  state.mode.store(mode);
}

int LogGetMode() { return LogGetState().mode.load(); }

int LogSetFlags(int flags) {
  LogGetState().flags.store(flags);
  return flags;
}

ModuleHandle LogSetModule(ModuleHandle module) {
  LogGetState().module.store(module);
  return module;
}

void LogResetForTest() {
  LogState& state = LogGetState();
  std::lock_guard<std::mutex> guard(state.setUpGuard);
  state.pathReady.store(0);
  state.path[0] = 0;
  state.mode.store(LogModeCommonAppData);
  state.flags.store(0);
  state.module.store(nullptr);
  state.echo.store(0);
  state.lastReportedError.store(0);
  state.lockTimeoutMs.store(kLogLockTimeoutMs);
  state.rotationDue.store(0);
  state.echoDropped.store(0);
  if (state.noLogFd >= 0) {
    close(state.noLogFd);
    state.noLogFd = -1;
  }
  std::call_once(state.lockReady, [&state] { LockInit(&state.lock); });
  if (LockEnter(&state.lock, kLogLockTimeoutMs, kLogLockSite, kLogQueueEnterLine)) {
    for (char* line : state.queue) free(line);
    state.queue.clear();
    LogCloseHeldFile(state);
    LockLeave(&state.lock, kLogLockSite, kLogQueueLeaveLine);
  }
}

size_t LogQueuedLinesForTest() {
  LogState& state = LogGetState();
  std::call_once(state.lockReady, [&state] { LockInit(&state.lock); });
  if (!LockEnter(&state.lock, kLogLockTimeoutMs, kLogLockSite, kLogQueueEnterLine)) return 0;
  size_t lines = state.queue.size();
  LockLeave(&state.lock, kLogLockSite, kLogQueueLeaveLine);
  return lines;
}

void LogSetLockTimeoutForTest(uint32_t timeoutMs) { LogGetState().lockTimeoutMs.store(timeoutMs); }

CriticalSection* LogLockForTest() {
  LogState& state = LogGetState();
  std::call_once(state.lockReady, [&state] { LockInit(&state.lock); });
  return &state.lock;
}
