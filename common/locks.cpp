// The lock table and the timed, recursive enter and leave. The table is one ordered map
// per copy of the library, guarded by a mutex of its own that is held only for a look-up
// or an update, never while a thread waits for a section.
#include "common/locks.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include <map>
#include <mutex>

#include "common/log.h"
#include "common/strings.h"
#include "common/threads.h"
#include "common/times.h"
#include "platform/module_copy.h"

namespace {

constexpr int kSpinTries = 1000;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A std::mutex that spins briefly before it sleeps (held for a look-up only).
class SpinningMutex {
 public:
  void lock() {
    for (int spin = 0; spin < kSpinTries; ++spin) {
      if (mutex_.try_lock()) return;
      CpuRelax();
    }
    mutex_.lock();
  }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

struct LockTable {
  SpinningMutex guard;
  std::map<const CriticalSection*, LockOwner> owners;
};

// Not destroyed while the program exits: a writer thread may still take a lock then.
LockTable& Table() {
  static LockTable* table = new LockTable;
  return *table;
}

// Across fork the table's guard goes to the child free: the forking thread takes it
// before the fork (after the text log's own fork handler took the log lock, whose holder
// may need the guard to leave it: that handler is installed later and so runs first) and
// lets go of it in both processes after.
void TakeTableGuard() { Table().guard.lock(); }
void LetGoOfTableGuard() { Table().guard.unlock(); }
__attribute__((constructor)) void InstallTableForkHandlers() {
  pthread_atfork(TakeTableGuard, LetGoOfTableGuard, LetGoOfTableGuard);
}

// A module's copy frees its table when the module is unloaded, after every other
// teardown of the copy that may take a lock (they carry higher numbers and run first).
__attribute__((destructor(110))) void FreeTableOfUnloadedModule() {
  if (PlatformCopyIsInModule() && ThreadInLoadingProcess()) delete &Table();
}

thread_local const CriticalSection* tWarningSection = nullptr;

// The monotonic deadline timeoutMs from now: a wall clock stepped forward or back
// while a thread waits changes nothing.
struct timespec MonotonicDeadline(uint32_t timeoutMs) {
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer does not know pthread_mutex_clocklock: poll with trylock, which it
// does know, against the same monotonic deadline.
int WaitForLock(pthread_mutex_t* mutex, const struct timespec& deadline) {
  for (;;) {
    if (pthread_mutex_trylock(mutex) == 0) return 1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) return 0;
    struct timespec pause = {0, 1000000L};
    nanosleep(&pause, nullptr);
  }
}
#else
int WaitForLock(pthread_mutex_t* mutex, const struct timespec& deadline) {
  int rc;
  while ((rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline)) == EINTR) {
  }
  return rc == 0;
}
#endif

// Takes the mutex, waiting in the kernel at most timeoutMs on the monotonic clock; a
// time-out of 0 tries once.
int TimedLock(pthread_mutex_t* mutex, uint32_t timeoutMs) {
  if (pthread_mutex_trylock(mutex) == 0) return 1;
  if (timeoutMs == 0) return 0;
  // A section is mostly held for a moment: spin briefly before sleeping in the kernel.
  for (int spin = 0; spin < kSpinTries; ++spin) {
    CpuRelax();
    if (pthread_mutex_trylock(mutex) == 0) return 1;
  }
  return WaitForLock(mutex, MonotonicDeadline(timeoutMs));
}

void WarnTimeout(const CriticalSection* section, uint32_t timeoutMs, const char* file, int line) {
  if (tWarningSection) return;  // a time-out while reporting one: say nothing more
  tWarningSection = section;
  LogPrintf("warning: forced to wait more than %d seconds in module %s, l.%u",
            static_cast<int>(timeoutMs / 1000), file, static_cast<unsigned>(line));
  LockOwner owner;
  if (LockGetOwner(section, &owner)) {
    Time32 now = TimeNow();
    if (now >= owner.time) {
      LogPrintf("warning: mutex was acquired in module %s, l.%u, %u seconds ago", owner.file,
                static_cast<unsigned>(owner.line), static_cast<unsigned>(now - owner.time));
    } else {
      LogPrintf("warning: mutex was last acquired in module %s, l.%u, %u seconds later", owner.file,
                static_cast<unsigned>(owner.line), static_cast<unsigned>(owner.time - now));
    }
  } else {
    LogPrintf("warning: no known information about mutex");
  }
  tWarningSection = nullptr;
}

}  // namespace

int LockInit(CriticalSection* section) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return 0;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&section->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc == 0;
}

void LockDestroy(CriticalSection* section) { pthread_mutex_destroy(&section->mutex); }

int LockEnter(CriticalSection* section, uint32_t timeoutMs, const char* file, int line) {
  if (!TimedLock(&section->mutex, timeoutMs)) {
    WarnTimeout(section, timeoutMs, file, line);
    return 0;
  }
  LockTable& table = Table();
  std::lock_guard<SpinningMutex> hold(table.guard);
  auto it = table.owners.find(section);
  if (it == table.owners.end()) {
    LockOwner fresh;
    memset(&fresh, 0, sizeof fresh);
    it = table.owners.emplace(section, fresh).first;
  }
  LockOwner& owner = it->second;
  owner.section = section;
  StrLCopy(owner.file, file ? file : "", sizeof owner.file);
  owner.line = line;
  owner.time = TimeNow();
  return 1;
}

int LockLeave(CriticalSection* section, const char* file, int line) {
  {
    LockTable& table = Table();
    std::lock_guard<SpinningMutex> hold(table.guard);
    auto it = table.owners.find(section);
    if (it != table.owners.end()) {
      it->second.time = 0;
      pthread_mutex_unlock(&section->mutex);
      return 1;
    }
  }
  LogPrintf("warning: trying to leave unused mutex in module %s, l.%u", file, static_cast<unsigned>(line));
  return 0;
}

int LockGetOwner(const CriticalSection* section, LockOwner* out) {
  LockTable& table = Table();
  std::lock_guard<SpinningMutex> hold(table.guard);
  auto it = table.owners.find(section);
  if (it == table.owners.end()) return 0;
  *out = it->second;
  return 1;
}

const CriticalSection* LockWarningSection() { return tWarningSection; }
