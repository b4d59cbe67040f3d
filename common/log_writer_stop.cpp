// The lifetime of the text log's writer thread: started by the set-up of deferred mode,
// stopped and joined when the copy of the library goes away (a module unloaded, or the
// process ending), after which the lines still queued are written out. So no thread
// runs in code that is unloaded, and no queued line is lost.
#include <atomic>

#include "common/log_internal.h"
#include "common/threads.h"

namespace {

ThreadHandle* gWriter = nullptr;  // set once by the set-up, under its guard
std::atomic<int> gStopping{0};

// After the threads that may still log (their teardowns carry higher numbers) and the
// binary log's writer, before the thread routines let go of their key.
__attribute__((destructor(150))) void StopWriterAndFlush() {
  if (!ThreadInLoadingProcess()) return;  // a forked child: the parent writes the queue
  gStopping = 1;
  if (gWriter) {
    ThreadJoin(gWriter);
    gWriter = nullptr;
  }
  // Also the lines of deferred mode switched on after the set-up, which have no writer.
  LogState& state = LogGetState();
  if (state.pathReady.load() && (state.flags.load() & LogFlagDeferred)) LogFlushQueue();
}

}  // namespace

void LogStartWriter() { gWriter = ThreadStart(LogWriterThread, nullptr, nullptr); }

int LogWriterStopping() { return gStopping.load(); }
