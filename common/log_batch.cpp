// Direct-mode lines of several threads appended together. Lines join the open batch
// under the log lock, and the first thread that finds no writer at work becomes the
// leader: it appends the whole batch with one write and goes on with the batch that
// filled meanwhile (a few rounds at most). The others sleep in the kernel (a futex word
// per batch, two in turn) until the batch that holds their line is written; nothing
// spins. A caller returns only once its line is in the file, as with a write of its own.
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "common/log_internal.h"

namespace {

// A leader writes at most this many batches in a row, then hands the next to a thread
// whose line waits in it.
constexpr int kLeaderRounds = 16;

void FutexWait(std::atomic<uint32_t>& word, uint32_t seen) {
  // Returns at once when the word moved on; a signal or a spurious wake returns too,
  // and the caller looks again.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Wakes the threads that sleep until batch number is written (or wants a new leader).
void WakeBatch(LogState& state, uint64_t number) {
  std::atomic<uint32_t>& word = state.batchWake[number & 1];
  word.fetch_add(1, std::memory_order_release);
  if (state.batchSleepers[number & 1].load() > 0) FutexWakeAll(word);
}

// A forked child has none of its parent's other threads: their lines and a write at
// work stay with the parent.
void LockBatchForFork() { LogGetState().batchGuard.lock(); }
void UnlockBatchAfterFork() { LogGetState().batchGuard.unlock(); }
void ForgetBatchInChild() {
  LogState& state = LogGetState();
  state.batch.clear();
  state.batchWritten.store(state.batchOpen - 1);
  state.batchWriting = false;
  state.batchSleepers[0].store(0);
  state.batchSleepers[1].store(0);
  state.batchActive.store(0);
  new (&state.batchIdle) std::condition_variable;  // no thread of the child waits on it
  state.fileGeneration.fetch_add(1);  // the child opens its own file (the flock is shared)
  state.batchGuard.unlock();
}

// The leader's rounds: called with batchGuard held and batchWriting set by the caller;
// returns with batchGuard held and batchWriting cleared. Each round writes the open
// batch and wakes its waiters.
void LeadBatches(LogState& state, std::unique_lock<std::mutex>& guard) {
  std::string lines;
  lines.swap(state.batchSpare);
  for (int round = 1;; ++round) {
    lines.clear();
    lines.swap(state.batch);  // the open batch keeps the spare (empty) buffer
    uint64_t number = state.batchOpen++;
    guard.unlock();
    if (!lines.empty()) LogAppendToHeldFile(state, lines.data(), lines.size());
    guard.lock();
    state.batchWritten.store(number, std::memory_order_release);
    bool linesWaiting = !state.batch.empty();
    bool last = !linesWaiting || round == kLeaderRounds;
    if (last) {
      guard.unlock();
      // Threads on their way (past LogBatchEnter) will lead the next batch: the lock
      // stays for them; the last of them lets go of it.
      LogLetGoOfHeldFile(state, linesWaiting || state.batchActive.load() > 1);
      WakeBatch(state, number);
      guard.lock();
      state.batchWriting = false;
      // Lines that came meanwhile need a leader: one of their threads takes over.
      if (!state.batch.empty()) WakeBatch(state, state.batchOpen);
      break;
    }
    guard.unlock();
    WakeBatch(state, number);
    guard.lock();
  }
  lines.clear();
  state.batchSpare.swap(lines);
  state.batchIdle.notify_all();
}

}  // namespace

LogBatchTicket LogBatchAdd(LogState& state, const char* line, size_t length) {
  static std::once_flag forkHandler;
  std::call_once(forkHandler, [] { pthread_atfork(LockBatchForFork, UnlockBatchAfterFork, ForgetBatchInChild); });
  LogBatchTicket ticket;
  std::lock_guard<std::mutex> guard(state.batchGuard);
  state.batch.append(line, length);
  ticket.batch = state.batchOpen;
  if (!state.batchWriting) {
    state.batchWriting = true;  // this thread writes the batch once it left the log lock
    ticket.lead = true;
  } else {
    // Registered as a sleeper now: a wake that comes before the sleep is not missed,
    // since the word has moved on by then.
    const int slot = ticket.batch & 1;
    ticket.seen = state.batchWake[slot].load(std::memory_order_acquire);
    state.batchSleepers[slot].fetch_add(1);
  }
  return ticket;
}

void LogBatchWait(LogState& state, const LogBatchTicket& ticket) {
  const int slot = ticket.batch & 1;
  if (!ticket.lead) {
    FutexWait(state.batchWake[slot], ticket.seen);
    state.batchSleepers[slot].fetch_sub(1);
    if (state.batchWritten.load(std::memory_order_acquire) >= ticket.batch) return;
  }
  std::unique_lock<std::mutex> guard(state.batchGuard);
  if (ticket.lead) LeadBatches(state, guard);
  for (;;) {
    if (state.batchWritten.load(std::memory_order_relaxed) >= ticket.batch) return;
    if (!state.batchWriting) {
      state.batchWriting = true;
      LeadBatches(state, guard);
      continue;
    }
    // Sleep until the batch of this line is written, or its leader hands over.
    uint32_t seen = state.batchWake[slot].load(std::memory_order_acquire);
    state.batchSleepers[slot].fetch_add(1);
    guard.unlock();
    FutexWait(state.batchWake[slot], seen);
    state.batchSleepers[slot].fetch_sub(1);
    if (state.batchWritten.load(std::memory_order_acquire) >= ticket.batch) return;
    guard.lock();
  }
}

void LogBatchEnter(LogState& state) { state.batchActive.fetch_add(1); }

void LogBatchLeave(LogState& state) {
  if (state.batchActive.fetch_sub(1) != 1) return;
  // The last one out: a shared lock that a leader kept for the threads then on their
  // way is let go of, unless a leader is at work again (it decides itself).
  std::unique_lock<std::mutex> guard(state.batchGuard);
  if (state.batchWriting || !state.heldLocked || state.batchActive.load() != 0) return;
  state.batchWriting = true;
  guard.unlock();
  LogLetGoOfHeldFile(state, false);
  guard.lock();
  state.batchWriting = false;
  if (!state.batch.empty()) WakeBatch(state, state.batchOpen);
  state.batchIdle.notify_all();
}

void LogBatchCloseFile(LogState& state) {
  std::unique_lock<std::mutex> guard(state.batchGuard);
  state.batchIdle.wait(guard, [&state] { return !state.batchWriting; });
  state.batchWriting = true;  // no leader starts while the file is closed
  guard.unlock();
  LogCloseHeldFile(state);
  guard.lock();
  state.batchWriting = false;
  if (!state.batch.empty()) WakeBatch(state, state.batchOpen);
  state.batchIdle.notify_all();
}
