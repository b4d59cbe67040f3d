// The lifetime of the text log's writer thread: started by the set-up of deferred mode,
// stopped and joined when the copy of the library goes away (a module unloaded, or the
// process ending), after which the lines still queued are written out. So no thread
// runs in code that is unloaded, and no queued line is lost. A forked child has a
// writer of its own (its set-up starts it) and writes its own queue when it ends.
#include <atomic>

#include "common/log_internal.h"
#include "common/threads.h"

namespace {

// How long a forked child's teardown waits for its writer thread to end.
constexpr uint32_t kChildWriterStopMs = 1000;

ThreadHandle* gWriter = nullptr;  // set once by the set-up, under its guard
std::atomic<int> gStopping{0};

// After the threads that may still log (their teardowns carry higher numbers) and the
// binary log's writer, before the thread routines let go of their key.
__attribute__((destructor(150))) void StopWriterAndFlush() {
  gStopping = 1;
  if (gWriter) {
    if (ThreadInLoadingProcess()) {
      ThreadJoin(gWriter);
    } else {  // a forked child's own writer, which ThreadJoin does not wait for
      ThreadFinished(gWriter, kChildWriterStopMs);
      ThreadClose(gWriter);
    }
    gWriter = nullptr;
  }
  // Also the lines of deferred mode switched on after the set-up, which have no writer.
  LogState& state = LogGetState();
  if (state.pathReady.load() && (state.flags.load() & LogFlagDeferred)) LogFlushQueue();
}

}  // namespace

void LogStartWriter() { gWriter = ThreadStart(LogWriterThread, nullptr, nullptr); }

int LogWriterStopping() { return gStopping.load(); }

void LogForgetWriterInChild() {
  gWriter = nullptr;  // the parent's thread, not in the child; its handle stays the parent's
  gStopping = 0;
}
