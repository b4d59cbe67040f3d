// The start-up batch: timed commands, one per line, started in order; each result is
// logged and the batch may delete itself afterwards.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/log.h"
#include "common/process_control.h"
#include "common/strings.h"
#include "platform/last_error.h"

namespace {

constexpr size_t kLineSize = 512;  // 511 characters and the terminator

// Reads the next line into line (without its line end). 1 for a line that fit; 2 for
// one that did not (the rest is read and dropped, so no piece of it is taken for a
// line of its own); 0 at the end of the file.
int ReadLine(FILE* file, char* line) {
  if (!fgets(line, kLineSize, file)) return 0;
  size_t length = strlen(line);
  if (length > 0 && line[length - 1] == '\n') return 1;
  if (feof(file)) return 1;
  int ch;
  while ((ch = fgetc(file)) != EOF && ch != '\n') {
  }
  return 2;
}

}  // namespace

int RunStartupBatch(const char* batchPath, int deleteFile) {
  FILE* file = batchPath ? fopen(batchPath, "r") : nullptr;
  if (!file) return 0;
  LogPrintf("process startup batch <%s>", batchPath);
  char line[kLineSize];
  int lineNumber = 0;
  int read;
  while ((read = ReadLine(file, line)) != 0) {
    ++lineNumber;
    if (read == 2) {
      LogPrintf("process startup batch <%s>: line %d longer than %d characters, skipped", batchPath, lineNumber,
                static_cast<int>(kLineSize - 1));
      continue;
    }
    StrTrimSpace(line);
    if (line[0] == 0 || line[0] == '#' || line[0] == ';') continue;
    char* end = line + strcspn(line, " \t");
    if (*end == 0) continue;  // no command behind the seconds
    *end = 0;
    int seconds = atoi(line);
    const char* command = end + 1;
    if (RunProgram(command, seconds != 0, seconds)) {
      LogPrintf("process <%s> OK", command);
    } else {
      LogPrintf("process <%s> FAILED: %u", command, PlatformGetLastError());
    }
  }
  fclose(file);
  if (deleteFile && unlink(batchPath) == 0) LogPrintf("process startup batch <%s> deleted", batchPath);
  return 1;
}
