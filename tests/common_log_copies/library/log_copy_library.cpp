// A small shared library with its own copy of the common library; it hands the test
// a few of its log and binary-log routines by plain C names.
#include "common/binlog.h"
#include "common/log.h"

#define COPY_EXPORT extern "C" __attribute__((visibility("default")))

COPY_EXPORT void CopyLogPrint(const char* text) { LogPrintf("%s", text); }
COPY_EXPORT void CopyLogSetMode(int mode) { LogSetMode(mode); }
COPY_EXPORT int CopyLogGetMode() { return LogGetMode(); }
COPY_EXPORT void CopyLogSetFlags(int flags) { LogSetFlags(flags); }
COPY_EXPORT void CopyLogFlushAll() { LogFlushAll(); }
COPY_EXPORT void CopyLogFilePath(char* out, unsigned size) { LogFilePath(out, size, nullptr); }
COPY_EXPORT void CopyBinLogInt(int value) { BinLogInt(value); }
COPY_EXPORT void CopyBinLogFilePath(char* out, unsigned size) { BinLogFilePath(out, size, nullptr); }
