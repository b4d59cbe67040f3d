// Threads on pthreads. The handle record carries a finished flag and the exit code
// under a mutex and condition variable, so that ThreadFinished can wait with a bound;
// it is freed by the last of the thread and its owner to let go.
#include "common/threads.h"

#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

struct ThreadHandle {
  pthread_t thread;
  pthread_mutex_t mutex;
  pthread_cond_t finishedSignal;
  ThreadFunction function;
  void* argument;
  int finished;
  int started;      // the thread has published its kernel id
  uint32_t tid;
  uint32_t exitCode;
  int references;   // 2 while both the thread and the owner hold the record
  int returned;     // written and read only by the thread itself
  uint32_t returnedCode;
};

namespace {

void Release(ThreadHandle* handle) {
  pthread_mutex_lock(&handle->mutex);
  int left = --handle->references;
  pthread_mutex_unlock(&handle->mutex);
  if (left == 0) {
    pthread_cond_destroy(&handle->finishedSignal);
    pthread_mutex_destroy(&handle->mutex);
    delete handle;
  }
}

void MarkFinished(ThreadHandle* handle, uint32_t exitCode) {
  pthread_mutex_lock(&handle->mutex);
  if (!handle->finished) {
    handle->finished = 1;
    handle->exitCode = exitCode;
  }
  pthread_cond_broadcast(&handle->finishedSignal);
  pthread_mutex_unlock(&handle->mutex);
}

// Thread-exit hook: every thread started here leaves its handle in this key, and the
// key's destructor marks the thread finished however it ends. A thread cancelled by
// ThreadKill never returns from its function, and its exit code is then 0.
pthread_key_t gExitKey;
pthread_once_t gExitKeyOnce = PTHREAD_ONCE_INIT;
bool gExitKeyMade = false;

void OnThreadExit(void* arg) {
  ThreadHandle* handle = static_cast<ThreadHandle*>(arg);
  MarkFinished(handle, handle->returned ? handle->returnedCode : 0);
  Release(handle);
}

void CreateExitKey() { gExitKeyMade = pthread_key_create(&gExitKey, OnThreadExit) == 0; }

// The copy goes away (unloaded, or the process ends): the key goes back to the process,
// so that loading and unloading a module again and again does not use up the keys. Runs
// after the copy's own threads were joined (their teardowns carry higher numbers, and so
// run first).
__attribute__((destructor(101))) void DeleteExitKey() {
  if (gExitKeyMade) pthread_key_delete(gExitKey);
  gExitKeyMade = false;
}

pid_t gLoadingProcess = 0;
__attribute__((constructor)) void NoteLoadingProcess() { gLoadingProcess = getpid(); }

// Before every other teardown of the copy (the highest number runs first).
std::atomic<int> gTearingDown{0};
__attribute__((destructor(65000))) void NoteTearingDown() { gTearingDown = 1; }

void* ThreadMain(void* arg) {
  ThreadHandle* handle = static_cast<ThreadHandle*>(arg);
  pthread_setspecific(gExitKey, handle);
  pthread_mutex_lock(&handle->mutex);
  handle->tid = static_cast<uint32_t>(syscall(SYS_gettid));
  handle->started = 1;
  pthread_cond_broadcast(&handle->finishedSignal);
  pthread_mutex_unlock(&handle->mutex);
  // No local objects with destructors here: a cancellation unwinds through this frame.
  handle->returnedCode = handle->function(handle->argument);
  handle->returned = 1;
  return nullptr;
}

}  // namespace

ThreadHandle* ThreadStart(ThreadFunction function, void* argument, uint32_t* threadId) {
  if (!function) return nullptr;
  pthread_once(&gExitKeyOnce, CreateExitKey);
  if (!gExitKeyMade) return nullptr;
  ThreadHandle* handle = new (std::nothrow) ThreadHandle();
  if (!handle) return nullptr;
  handle->function = function;
  handle->argument = argument;
  handle->exitCode = kThreadStillActive;
  handle->references = 2;
  pthread_mutex_init(&handle->mutex, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&handle->finishedSignal, &attr);
  pthread_condattr_destroy(&attr);
  if (pthread_create(&handle->thread, nullptr, ThreadMain, handle) != 0) {
    pthread_cond_destroy(&handle->finishedSignal);
    pthread_mutex_destroy(&handle->mutex);
    delete handle;
    return nullptr;
  }
  if (threadId) {
    pthread_mutex_lock(&handle->mutex);
    while (!handle->started) pthread_cond_wait(&handle->finishedSignal, &handle->mutex);
    *threadId = handle->tid;
    pthread_mutex_unlock(&handle->mutex);
  }
  return handle;
}

int ThreadKill(ThreadHandle* handle) {
  if (!handle) return 0;
  pthread_mutex_lock(&handle->mutex);
  int finished = handle->finished;
  pthread_mutex_unlock(&handle->mutex);
  if (finished) return 0;
  return pthread_cancel(handle->thread) == 0;
}

int ThreadFinished(ThreadHandle* handle, uint32_t waitMs) {
  if (!handle) return 0;
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += waitMs / 1000;
  deadline.tv_nsec += static_cast<long>(waitMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&handle->mutex);
  while (!handle->finished) {
    int rc = pthread_cond_timedwait(&handle->finishedSignal, &handle->mutex, &deadline);
    if (rc == ETIMEDOUT) break;
  }
  int finished = handle->finished;
  pthread_mutex_unlock(&handle->mutex);
  return finished;
}

int ThreadInLoadingProcess() { return getpid() == gLoadingProcess ? 1 : 0; }

int ThreadCopyTearingDown() { return gTearingDown.load(); }

void ThreadJoin(ThreadHandle* handle) {
  if (!handle) return;
  // In a child made by fork the thread does not run: only the handle is let go.
  if (ThreadInLoadingProcess()) pthread_join(handle->thread, nullptr);
  Release(handle);
}

void ThreadClose(ThreadHandle* handle) {
  if (!handle) return;
  pthread_detach(handle->thread);
  Release(handle);
}
