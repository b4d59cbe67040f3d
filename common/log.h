// The text log: one time-stamped line per event, appended to a file named after the
// running program. (Interface placeholder: the full module replaces this file.)
#pragma once

enum {
  LogModeCommonAppData = 1,
  LogModeUserAppData = 2,
  LogModeModuleFolder = 3,
  LogModeOff = 4,
};

// Writes one log line; reports nothing to the caller.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogSetMode(int mode);
int LogGetMode();
