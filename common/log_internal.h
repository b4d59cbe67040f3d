// Shared inside the text log: the state of this copy, the lock sites, and the file
// helpers that the line writer, the queue and the rotation use alike.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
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
  std::deque<char*> queue;            // heap copies of whole lines
  std::atomic<uint32_t> lastReportedError{0};
  std::atomic<uint32_t> lockTimeoutMs{kLogLockTimeoutMs};
  int noLogFd = -1;                   // held MutexNoLog lock, under setUpGuard
  std::atomic<int> writerStarted{0};
  // Direct-mode lines waiting to be appended together: added to the open batch under
  // the log lock (and batchGuard) in the lock's order; the first thread that finds no
  // leader at work (batchWriting) writes it in one write, while the others sleep on the
  // wake word of their batch (batches alternate between the two words) until
  // batchWritten reaches their batch's number. Under batchGuard unless atomic.
  std::mutex batchGuard;
  std::string batch;
  std::string batchSpare;                   // the leader's buffer between its turns
  uint64_t batchOpen = 1;                   // number of the batch that lines join
  std::atomic<uint64_t> batchWritten{0};    // the batches through this number are written (or failed)
  bool batchWriting = false;                // a leader is at work
  std::atomic<uint32_t> batchWake[2] = {};  // futex words, moved on when a batch is written
  std::atomic<int> batchSleepers[2] = {};   // threads asleep on each word
  std::condition_variable batchIdle;        // a leader's turn ended
  std::atomic<int> batchActive{0};          // threads between LogBatchEnter and LogBatchLeave
  // The log file kept open between direct-mode lines, used by the batch writer only. It
  // belongs to one set-up and one process: a new set-up or a fork bumps fileGeneration,
  // and the next line opens the file afresh.
  int heldFd = -1;
  uint64_t heldGeneration = 0;
  uint64_t heldCheckedTick = 0;  // last time (ms) the path was checked to name it
  bool heldLocked = false;       // its shared flock is taken
  uint64_t heldLockedTick = 0;   // since this time (ms)
  int heldBatches = 0;           // batches written since
  std::atomic<uint64_t> fileGeneration{1};
};

// The state of this copy (never destroyed: the writer thread may outlive main).
LogState& LogGetState();

// Runs the set-up when the copy has not been set up: 1 when the copy logs, 0 when it
// is off (MutexNoLog found, or a line from inside the set-up before the path exists).
int LogSetUp();

// Opens (creating with the log's mode) the log file at path for appending, never through
// a link planted at that name; -1 with errno set on failure.
int LogOpenFile(const char* path);
// Opens the log for one append: the current file at path (created when missing) with
// a shared lock that keeps a rotation out while the caller writes. -1 with the error
// code in *error when it cannot be opened.
int LogOpenForAppend(const char* path, uint32_t* error);
// Writes the whole line; 1, or 0 with the error code in *error. A line written only in
// part is taken back (the file cut to its size before the line), so that the file never
// holds a torn line. The caller holds the file's shared flock (or the rotation's lock).
int LogWriteLine(int fd, const char* line, size_t length, uint32_t* error);
// Appends whole lines in one write through the file this copy keeps open (opened on
// the first line, opened again when a rotation or anyone else moved the log away) under
// its shared flock, which stays taken; the caller is the batch writer. Failures go to
// the event log.
void LogAppendToHeldFile(LogState& state, const char* lines, size_t length);
// Lets go of the shared flock after a batch, unless more lines wait and it was taken
// only a moment ago (a rotation then waits a little longer).
void LogLetGoOfHeldFile(LogState& state, bool linesWaiting);
// Closes the kept-open file; the caller is the batch writer.
void LogCloseHeldFile(LogState& state);

// A line's place in the batches: the number of its batch, whether its thread is to
// write it (no leader was at work), else the wake word's value when it joined.
struct LogBatchTicket {
  uint64_t batch = 0;
  bool lead = false;
  uint32_t seen = 0;
};
// Direct mode: adds a whole line to the open batch and returns its ticket; the caller
// holds the log lock, so the lines keep the lock's order.
LogBatchTicket LogBatchAdd(LogState& state, const char* line, size_t length);
// Called after leaving the log lock: returns once the line's batch is written (or its
// failure reported). The leader writes every line added so far; the others sleep.
void LogBatchWait(LogState& state, const LogBatchTicket& ticket);
// Around a line of LogPrintf: while other threads are on their way with lines, a leader
// keeps the log's shared flock from one batch to the next (within the bounds of
// LogLetGoOfHeldFile); the last thread to leave lets go of a lock kept so.
void LogBatchEnter(LogState& state);
void LogBatchLeave(LogState& state);
// Waits for a batch write at work, then closes the kept-open file (test reset).
void LogBatchCloseFile(LogState& state);
// flock, tried again when a signal interrupts it; 0 or -1 as flock.
int LogFlock(int fd, int operation);
// 1 when the open file fd is still the file that path names (a rotation may have
// moved it away meanwhile).
int LogStillNamesFile(int fd, const char* path);
// Closes what LogOpenForAppend opened (and with it the shared lock).
void LogCloseFile(int fd);
// The line on standard error when the console echo is on.
void LogEcho(const char* line, size_t length);

// The writer thread of deferred mode: started once by the set-up, asked to stop and
// joined when the copy is unloaded or the process ends (then the queue is written out).
void LogStartWriter();
// 1 once the writer thread is to end.
int LogWriterStopping();

// 1 while the calling thread rotates the log and holds it exclusively.
int LogRotatingOnThisThread();

// MutexNoLog: 1 when some process holds it (this copy then holds it too, keeping it
// alive); creating it takes it for the rest of the process.
int LogNoLogMutexFound(LogState& state);
void LogNoLogMutexCreate(LogState& state);
