// Direct-mode lines of several threads appended together: each line joins the batch
// under the log lock, and the first thread that finds no write at work appends the whole
// batch with one shared flock and one write, while the others wait for it. A caller
// returns only once its line is in the file, as with a write of its own.
#include <pthread.h>

#include <new>
#include <sched.h>
#include <stdio.h>

#include "common/log_internal.h"

namespace {

// A wait for the batch writer first yields this many rounds (a batch write takes a few
// microseconds), then sleeps in the kernel.
constexpr int kSpinRounds = 2000;
// A writer appends at most this many batches in a row before it returns.
constexpr int kWriterRounds = 16;


// A forked child has none of its parent's other threads: their lines and a write at
// work stay with the parent.
void LockBatchForFork() { LogGetState().batchGuard.lock(); }
void UnlockBatchAfterFork() { LogGetState().batchGuard.unlock(); }
void ForgetBatchInChild() {
  LogState& state = LogGetState();
  state.batch.clear();
  state.batchWritten.store(state.batchLast);
  state.batchWriting.store(false);
  state.batchSleepers.store(0);
  new (&state.batchSleepGuard) std::mutex;  // no thread of the child holds or waits on them
  new (&state.batchWake) std::condition_variable;
  state.fileGeneration.fetch_add(1);  // the child opens its own file (the flock is shared)
  state.batchGuard.unlock();
}

// Wakes the waiters that sleep (none while they only spin).
void WakeSleepers(LogState& state) {
  if (state.batchSleepers.load() == 0) return;
  std::lock_guard<std::mutex> guard(state.batchSleepGuard);
  state.batchWake.notify_all();
}

// The batch writer: appends every line added so far, and again while more wait (a few
// rounds), so that waiting threads need not take turns as writer.
void WriteBatches(LogState& state) {
  std::string lines;
  for (int round = 1;; ++round) {
    uint64_t last;
    {
      std::lock_guard<std::mutex> guard(state.batchGuard);
      lines.clear();
      lines.swap(state.batch);  // the batch keeps the (empty) buffer of the last round
      last = state.batchLast;
    }
    if (!lines.empty()) LogAppendToHeldFile(state, lines.data(), lines.size());
    bool linesWaiting;
    {
      std::lock_guard<std::mutex> guard(state.batchGuard);
      linesWaiting = !state.batch.empty();
      if (!linesWaiting) {  // keep the buffer for the next batch
        lines.clear();
        state.batch.swap(lines);
      }
    }
    state.batchWritten.store(last);
    if (!linesWaiting || round == kWriterRounds) {
      LogLetGoOfHeldFile(state, linesWaiting);
      break;
    }
    WakeSleepers(state);
  }
  state.batchWriting.store(false);
  WakeSleepers(state);
}

}  // namespace

uint64_t LogBatchAdd(LogState& state, const char* line, size_t length) {
  static std::once_flag forkHandler;
  std::call_once(forkHandler, [] { pthread_atfork(LockBatchForFork, UnlockBatchAfterFork, ForgetBatchInChild); });
  std::lock_guard<std::mutex> guard(state.batchGuard);
  state.batch.append(line, length);
  return ++state.batchLast;
}

void LogBatchWait(LogState& state, uint64_t ticket) {
  int spins = 0;
  for (;;) {
    uint64_t written = state.batchWritten.load(std::memory_order_acquire);
    if (written >= ticket) return;
    if (!state.batchWriting.load(std::memory_order_relaxed) &&
        !state.batchWriting.exchange(true, std::memory_order_acquire)) {
      WriteBatches(state);
      continue;
    }
    if (++spins < kSpinRounds) {
      sched_yield();
      continue;
    }
    std::unique_lock<std::mutex> guard(state.batchSleepGuard);
    state.batchSleepers.fetch_add(1);
    state.batchWake.wait(guard, [&state, written] {
      return state.batchWritten.load() != written || !state.batchWriting.load();
    });
    state.batchSleepers.fetch_sub(1);
    spins = 0;
  }
}

void LogBatchCloseFile(LogState& state) {
  while (state.batchWriting.exchange(true, std::memory_order_acquire)) sched_yield();
  LogCloseHeldFile(state);
  state.batchWriting.store(false, std::memory_order_release);
}
