// A small shared library with its own copy of the common library; it hands the test
// a few of its log, binary-log and thread routines by plain C names.
#include "common/binlog.h"
#include "common/log.h"
#include "common/threads.h"

#define COPY_EXPORT extern "C" __attribute__((visibility("default")))

COPY_EXPORT void CopyLogPrint(const char* text) { LogPrintf("%s", text); }
COPY_EXPORT void CopyLogSetMode(int mode) { LogSetMode(mode); }
COPY_EXPORT int CopyLogGetMode() { return LogGetMode(); }
COPY_EXPORT void CopyLogSetFlags(int flags) { LogSetFlags(flags); }
COPY_EXPORT void CopyLogFlushAll() { LogFlushAll(); }
COPY_EXPORT void CopyLogFilePath(char* out, unsigned size) { LogFilePath(out, size, nullptr); }
COPY_EXPORT void CopyBinLogInt(int value) { BinLogInt(value); }
COPY_EXPORT void CopyBinLogFilePath(char* out, unsigned size) { BinLogFilePath(out, size, nullptr); }

namespace {
uint32_t ReturnSeven(void*) { return 7; }
}  // namespace

// Starts a thread of this copy and waits for it: 1 when it ran and was seen to finish.
COPY_EXPORT int CopyThreadRoundTrip() {
  ThreadHandle* thread = ThreadStart(ReturnSeven, nullptr, nullptr);
  if (!thread) return 0;
  int finished = ThreadFinished(thread, 5000);
  ThreadJoin(thread);
  return finished;
}
