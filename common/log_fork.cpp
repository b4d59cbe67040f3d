// The text log across fork: a child starts with fresh log state. Before the fork the
// forking thread takes the set-up guard, the log lock and the echo guard (in that order,
// the order every other path takes them), so that the child gets them free and the
// state they guard whole; the parent lets go of them again. The child has them free
// too and drops what belongs to the parent (its held file, queued lines, writer thread
// and the echo descriptor); its set-up (path, echo, mode) stays, and in deferred mode
// its first queued line starts a writer thread of its own.
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>

#include "common/log_internal.h"

namespace {

void TakeLogLocks() {
  LogState& state = LogGetState();
  state.setUpGuard.lock();
  pthread_mutex_lock(&state.lock.mutex);
  state.echoGuard.lock();
}

void LetGoOfLogLocks() {
  LogState& state = LogGetState();
  state.echoGuard.unlock();
  pthread_mutex_unlock(&state.lock.mutex);
  state.setUpGuard.unlock();
}

// In the child the log lock is made afresh: a recursive mutex remembers its owner by
// the thread's kernel id, which the forking thread no longer has in the child, so the
// unlock may be refused (it is still made, for the race detector's sake).
void LetGoOfLogLocksInChild() {
  LogState& state = LogGetState();
  state.echoGuard.unlock();
  pthread_mutex_unlock(&state.lock.mutex);
  LockInit(&state.lock);
  // A thread of the parent may have been writing the queue out; the forking thread
  // never is.
  pthread_mutex_init(&state.queueWriteGuard, nullptr);
  state.setUpGuard.unlock();
}

// The child's only thread is the one that forked: no line is under way in it. Its copies
// of the parent's descriptors are closed (the flock stays with the parent's); a flock
// is never let go of explicitly here, which would let go of the parent's too.
void StartOverInChild() {
  LogState& state = LogGetState();
  int fd = state.heldFd.exchange(-1);
  LogCloseFile(fd, state.heldLockFd.exchange(-1));
  state.heldStale.store(false);
  state.linesActive.store(0);
  state.heldUsers.store(0);
  state.echoPending.clear();  // the parent's lines: the parent echoes them
  if (state.echoFd > STDERR_FILENO) close(state.echoFd);
  state.echoFd = -1;
  state.echoDropped.store(0);
  for (char* line : state.queue) free(line);  // the parent writes its queued lines
  state.queue.clear();
  state.rotationDue.store(0);  // the parent tries it again
  // The parent's writer thread is not in the child: the child's first queued line
  // starts one of its own.
  state.childWriterDue.store(state.writerStarted.exchange(0));
  LogForgetWriterInChild();
  LetGoOfLogLocksInChild();
}

}  // namespace

void LogInstallForkHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] { pthread_atfork(TakeLogLocks, LetGoOfLogLocks, StartOverInChild); });
}
