// Shared inside the text log: the state of this copy, the lock sites, and the file
// helpers that the line writer, the queue and the rotation use alike.
//
// What each lock guards:
// - the log lock (a tracked critical section of this copy): opening and closing the
//   held file, the line queue, and a rotation tried again later;
// - queueWriteGuard (a mutex of this copy): taken before the log lock by the one thread
//   that writes the queued lines out, so that they reach the file in their order;
// - echoGuard (a mutex of this copy): the collected console echoes and the echo target;
// - the lock file "<log>.lock" (mode 0600 in a log folder that only this user may write,
//   so no other user can open it): a shared flock while a line is appended, an exclusive
//   one while the log is archived and deleted, so that no line lands in a log that is
//   being moved; an OFD write lock on its first byte says that a rotation waits, and
//   writers that renew their hold let go for it. Every wait for it is bounded: a rotation
//   that cannot have the log soon is put off and tried again by a later line, and a line
//   that cannot have its shared lock in time is written without it.
// After fork the child starts over: fresh locks, no held file, an empty queue, and in
// deferred mode a writer thread of its own.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "common/locks.h"
#include "common/log.h"

// Lock sites of the log, as the lock warnings name them.
constexpr const char* kLogLockSite = ".\\log";
constexpr int kLogLineEnterLine = 280;
constexpr int kLogLineLeaveLine = 299;
constexpr int kLogQueueEnterLine = 187;
constexpr int kLogQueueLeaveLine = 190;
constexpr uint32_t kLogLockTimeoutMs = 30000;
constexpr size_t kLogPathSize = 260;

// A mutex whose waiter tries a moment before it sleeps in the kernel: the echoes are
// collected under it for a moment at a time, by threads on every core.
class LogEchoMutex {
 public:
  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  // Free again, whoever held it (a forked child: the holder is not in it).
  void Reset() {
    pthread_mutex_t fresh = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
    mutex_ = fresh;
  }

 private:
  pthread_mutex_t mutex_ = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

// The state of this copy. Mode, flags and module are plain values read without the
// lock; the path is written once before pathReady is published; the queue belongs to
// the lock.
struct LogState {
  std::atomic<int> mode{LogModeCommonAppData};
  std::atomic<int> flags{0};
  std::atomic<ModuleHandle> module{nullptr};
  char path[kLogPathSize] = {0};
  std::atomic<int> pathReady{0};
  std::atomic<int> echo{0};
  CriticalSection lock;
  std::once_flag lockReady;
  std::mutex setUpGuard;              // one set-up at a time
  std::deque<char*> queue;            // heap copies of whole lines, at most kLogQueueMaxLines
  // One thread at a time writes the queue out. Never held by a thread that forks: a
  // child makes it afresh (a thread of the parent may have held it at the fork).
  pthread_mutex_t queueWriteGuard = PTHREAD_MUTEX_INITIALIZER;
  std::atomic<uint32_t> lastReportedError{0};
  std::atomic<uint32_t> lockTimeoutMs{kLogLockTimeoutMs};
  int noLogFd = -1;                   // held MutexNoLog lock, under setUpGuard
  std::atomic<int> writerStarted{0};
  std::atomic<int> childWriterDue{0};  // a forked child of a parent with a writer: none yet
  // The log file held open while threads of this copy are inside LogPrintf in direct
  // mode (linesActive counts them): opened with its shared flock by the first line,
  // closed by the last thread to leave. Opened and closed under the log lock; a new
  // set-up bumps fileGeneration and the next line opens the file afresh.
  std::atomic<int> heldFd{-1};
  std::atomic<uint64_t> heldGeneration{0};
  std::atomic<uint64_t> heldOpenedTick{0};  // when (ms) it was opened
  std::atomic<bool> heldStale{false};  // a write failed: the next line opens afresh
  std::atomic<uint64_t> fileGeneration{1};
  std::atomic<int> heldLockFd{-1};  // the lock file with the held file's shared flock
  // A rotation put off because the log was held: tried again (by a line that opens the
  // log) from this time of the real monotonic clock (ms) on.
  std::atomic<int> rotationDue{0};
  std::atomic<uint64_t> rotationRetryMs{0};
  std::atomic<int> linesActive{0};
  // The lines writing to heldFd right now (outside the log lock), and kHeldClosing
  // while a thread with the log lock waits for them to finish before it closes.
  std::atomic<uint32_t> heldUsers{0};
  // Console echoes of lines written while other threads were inside LogPrintf, written
  // out together (at the latest by the last thread to leave), under echoGuard.
  LogEchoMutex echoGuard;
  std::string echoPending;
  // Where echoes go, under echoGuard: standard error as it was when last looked at (its
  // device and inode), and a descriptor on it that never blocks (-1: none yet).
  int echoFd = -1;
  dev_t echoDev = 0;
  ino_t echoIno = 0;
  bool echoSocket = false;
  bool echoPipe = false;  // a pipe or FIFO: its reader may go away
  std::atomic<uint64_t> echoDropped{0};  // lines not echoed: the console did not take them
};

// The state of this copy (never destroyed: the writer thread may outlive main).
LogState& LogGetState();

// Runs the set-up when the copy has not been set up: 1 when the copy logs, 0 when it
// is off (MutexNoLog found, or a line from inside the set-up before the path exists).
int LogSetUp();

// Opens the log for one append: the current file at path (created with the log's mode
// when missing), never through a link planted at that name and never waiting at the
// open (a FIFO, a folder or a device there is refused). First the lock file's shared
// flock is taken (into *lockFd; -1 when it could not be had within a few seconds, or on
// the rotating thread, which holds it exclusively), which keeps a rotation out while the
// caller writes; with yieldMs, a waiting rotation gets up to that long to take the log
// first. -1 with the error code in *error when the log cannot be opened (*lockFd is then
// -1 too).
int LogOpenForAppend(const char* path, int* lockFd, uint32_t* error, uint32_t yieldMs = 0);
// Writes the whole line; 1, or 0 with the error code in *error. A line written only in
// part is taken back (the file cut to its size before the line), so that the file never
// holds a torn line. The caller holds the shared flock of lockFd (or, rotating, the
// exclusive one).
int LogWriteLine(int fd, int lockFd, const char* line, size_t length, uint32_t* error);
// A direct-mode line of LogPrintf: LogEnterLine once the line is under way (from its
// start in a copy that is set up, else after the set-up). While the file
// is held open for other threads, LogTakeHeldFileNow gives it without the log lock (-1
// when none is open or it is due to be opened afresh); else, under the log lock,
// LogTakeHeldFile gives it (opening it when none is; -1 when it cannot be opened,
// reported). Either way LogWriteHeld then appends the line with one write (O_APPEND
// keeps lines of threads and processes whole) and lets go of the file, LogEchoHeld
// echoes the line (also one that could not be written) and LogLeaveLine ends the line
// (waitForLock: false when the line may not wait for the log lock: its wait ran out, or
// it was written without the lock); the last thread to leave closes the file. The echo of a line
// written while other threads are inside LogPrintf waits for them (or for a few
// kilobytes of echoes) and goes out in one write with theirs. Failures go to the event
// log.
void LogEnterLine(LogState& state);
int LogTakeHeldFileNow(LogState& state);
int LogTakeHeldFile(LogState& state);
void LogEchoHeld(LogState& state, const char* line, size_t length);
void LogWriteHeld(LogState& state, int fd, const char* line, size_t length);
void LogLeaveLine(LogState& state, bool waitForLock);
// Writes the collected echoes and closes the held file; the caller holds the log lock
// (or is the only thread left).
void LogCloseHeldFile(LogState& state);
// flock, tried again when a signal interrupts it; 0 or -1 as flock.
int LogFlock(int fd, int operation);
// Closes what LogOpenForAppend opened (and with it the shared lock).
void LogCloseFile(int fd, int lockFd);
// The line on standard error when the console echo is on, never blocking: what the
// console does not take at once is dropped and counted, and so is what a pipe whose
// reader has gone refuses (no SIGPIPE). Nothing is echoed when descriptor 2 was closed
// when this copy started. LogEchoLocked: the caller holds
// echoGuard; at most PIPE_BUF bytes of whole lines.
void LogEcho(const char* line, size_t length);
void LogEchoLocked(LogState& state, const char* text, size_t length);
// The largest echo written at once (a pipe takes it whole or not at all).
constexpr size_t kLogEchoChunk = 4096;

// 1 when a rotation waits for the log whose lock file is open as lockFd.
bool LogRotationWaits(int lockFd);
// The rotation of the copy's log, put off earlier, tried again when its time has come;
// the caller holds no shared lock on the log.
void LogRotateIfDue(LogState& state);
// Installs the fork handlers of the text log (once per copy).
void LogInstallForkHandlers();
// A forked child: the writer thread of the parent is not in it.
void LogForgetWriterInChild();

// Writes the queued lines out, then line when it is not null (deferred mode: a line
// that found the queue full, written after every line queued before it); the writer
// thread and LogFlushQueue use it with none. On a thread that is writing the queue out
// already (LogWritingQueueOnThisThread) a line is appended on its own instead.
void LogWriteQueueAndLine(LogState& state, const char* line, size_t length);
int LogWritingQueueOnThisThread();

// The writer thread of deferred mode: started once by the set-up, asked to stop and
// joined when the copy is unloaded or the process ends (then the queue is written out).
void LogStartWriter();
// 1 once the writer thread is to end.
int LogWriterStopping();

// 1 while the calling thread rotates the log and holds it exclusively.
int LogRotatingOnThisThread();

// Writes the waiting notices of places of ours taken by someone else (own_place.h) as
// lines of the log; a line that one of them writes does not write them again.
void LogPlaceNotices();

// MutexNoLog: 1 when some process holds it (this copy then holds it too, keeping it
// alive); creating it takes it for the rest of the process.
int LogNoLogMutexFound(LogState& state);
void LogNoLogMutexCreate(LogState& state);
