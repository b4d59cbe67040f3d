// The text log: one time-stamped line per event, appended to a file named after the
// running program ("[dd.mm.yyyy hh:mm:ss] text\r\n", Latin-1 bytes, no header). Each
// copy of the library (each program and each loaded module) has its own log state:
// mode, flags, file path, lock and queue. Copies in one process or in several
// processes may share one file; every line reaches it whole. The log is rotated into a
// zip archive by size, once per copy, when the copy writes its first line.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "common/locks.h"
#include "common/system.h"

enum {
  LogModeCommonAppData = 1,  // <common app data>/TELMORA/log/
  LogModeUserAppData = 2,    // <user app data>/TELMORA/log/
  LogModeModuleFolder = 3,   // the logging module's own folder
  LogModeOff = 4,            // nothing is written
};

enum {
  LogFlagDeferred = 1,  // lines are queued and written by the writer thread or LogFlushAll
};
// The most lines the deferred queue holds: a line that finds it full writes the queue
// out itself, and then itself.
constexpr size_t kLogQueueMaxLines = 4096;

// Writes one log line: the printf-style message cut to 223 bytes (a longer one keeps
// its first 219 bytes followed by " ..."), every byte 0x01-0x1F made a space. Nothing
// is reported to the caller: a line that cannot be written is lost and the failure
// goes to the event log (LogReportWriteError). The first line of a copy sets the copy
// up (MutexNoLog check, file path, console echo, rotation, writer thread).
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sets the mode. LogModeOff also creates the MutexNoLog lock and holds it while the
// process runs: every copy, in any process of this user, whose first line comes
// meanwhile stays silent for its whole life (and holds the lock alive in turn).
void LogSetMode(int mode);
int LogGetMode();
// Sets the flags (LogFlagDeferred); returns the value set. Takes full effect only
// before the first line.
int LogSetFlags(int flags);
// Names the module whose file gives the log's name (and, in LogModeModuleFolder, its
// folder); null is the program file. Takes effect only before the first line. Returns
// module.
ModuleHandle LogSetModule(ModuleHandle module);

// The log folder of the current mode, with a trailing '/', created when missing;
// falls back to the user's state folder + "log/", then to none (""). Copied (bounded) into out
// when out is given and size is not 0; returns the folder's length.
size_t LogFolder(char* out, size_t size);
// The log folder followed by name, or, for a null name, by the logging module's file
// name with the extension ".log"; copied (bounded) into out when out is given and size
// is not 0. 1, or 0 when the path does not fit 260 bytes or there is no folder (out is
// then emptied).
int LogFilePath(char* out, size_t size, const char* name);

// Moves the log at path into "<path>.yyyy_mm_dd_hh_mm.zip" (one entry: the log under
// its base name) when it is larger than [main] maxlogfilesize (0 or missing: 2 MiB;
// negative: never) and no archive of that minute exists; the log is deleted only when
// the archive was written completely. The move holds "<path>.lock" (0600, in a folder
// only this user writes) exclusively, so lines that other copies and processes append
// meanwhile wait for it (boundedly) and then start the new log. When the log stays held
// past a short bound the move is put off and a later line tries again. 1 when rotated,
// else 0.
int LogRotate(const char* path);

// Writes and frees all queued lines (deferred mode); lines that cannot be written stay
// queued when the file cannot be opened.
void LogFlushQueue();
// LogFlushQueue, then the binary log's flush.
void LogFlushAll();
// Reports a failed write of the log to the event log (error event, category 4,
// "Error writing logfile:%1" with the path, the code and its text), unless code is
// the code this copy reported last.
void LogReportWriteError(uint32_t code);
// Body of the writer thread of deferred mode: every 100 ms writes the queued lines.
// Returns only when the copy of the library is unloaded or the process ends; the
// lines still queued then are written by the copy's teardown.
uint32_t LogWriterThread(void* unused);

// ---- test seam -------------------------------------------------------------------
// Back to the state of a copy that has written nothing yet (mode, flags, module, path,
// queue and last reported error; a held MutexNoLog is let go; a writer thread keeps
// running). The log lock's wait becomes 30000 ms again.
void LogResetForTest();
// The lines queued now (deferred mode).
size_t LogQueuedLinesForTest();
// Shortens (or restores) the wait for the log lock.
void LogSetLockTimeoutForTest(uint32_t timeoutMs);
// The log lock itself, so that a test can hold it.
CriticalSection* LogLockForTest();
