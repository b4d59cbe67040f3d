// One text out three ways: stream line, log line, buffer copy.
#include "common/system_output.h"

#include "common/log.h"
#include "common/strings.h"

void SystemEmitText(FILE* stream, const char* streamLine, const char* logLine, char* buf, size_t size,
                    const char* bufText) {
  if (stream) {
    fprintf(stream, "%s\n", streamLine);
  } else {
    LogPrintf("%s", logLine);
  }
  if (buf && size) StrLCopy(buf, bufText, size);
}
