// Placeholder text log: lines go to standard error when ORVA_LOG_STDERR is set.
#include "common/log.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace {
int gMode = LogModeCommonAppData;
}

void LogPrintf(const char* format, ...) {
  if (gMode == LogModeOff || !getenv("ORVA_LOG_STDERR")) return;
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fputs("\r\n", stderr);
}

void LogSetMode(int mode) { gMode = mode; }

int LogGetMode() { return gMode; }
