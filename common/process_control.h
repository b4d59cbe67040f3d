// Process control and the support snapshot: restarting the running program, starting
// another program and waiting for it, a start-up batch of timed commands, elevation,
// and a zip archive of the profile and the logs for the product's support.
//
// Commands are started directly, never through a shell: a command line is split into
// the program and its arguments at blanks and tabs, and a part in double (or single)
// quotes stays one argument, without its quotes. The program is looked up in PATH
// unless it names a folder. Started processes get the standard input, output and
// error of this process and no other open descriptor. Failures are reported through
// the thread's last-error code (Windows numbers, platform/last_error.h).
#pragma once
#include <stddef.h>

// Starts a new instance of the running program with the arguments "+r" (restart
// nonzero) or "-r" (0) and the profile path (profilePath, or the profile in use when
// null), after logging "==> restarting <command line>". 1 when it started; the current
// process goes on.
int RestartSelf(int restart, const char* profilePath);

// Starts the command line. 0 when it cannot start; 1 without a wait; with a wait, 1 when
// the program ended within seconds x 1000 ms, else 0 with the last error 258 (the
// program keeps running).
int RunProgram(const char* commandLine, int wait, int seconds);

// Runs a start-up batch: each line "<seconds> <command line>" (blank lines and lines
// that begin with '#' or ';' skipped, as are lines without a command) starts the
// command and, for nonzero seconds, waits that long for it to end. Logs
// "process startup batch <path>", then "process <command> OK" or "process <command>
// FAILED: <error>" per command. A line longer than 511 characters is not run: it is
// logged and skipped whole. With deleteFile the batch is deleted afterwards ("process
// startup batch <path> deleted"). 1, or 0 when the file cannot be opened.
int RunStartupBatch(const char* batchPath, int deleteFile);

// 1 when the process runs with the rights of the administrator (effective user 0).
int IsProcessElevated();

// Start a new instance of the running program with the parameter text (split like a
// command line) in the program's folder. RestartProcess and RestartProcessElevated
// then end this process with exit code 0; RespawnProcess returns 1 and this process
// goes on. A process that is not elevated cannot gain elevation here:
// RestartProcessElevated then starts nothing. On failure each logs the Windows error
// code under its own name, sets it as the last error and returns 0 (50 "not supported"
// for the elevation that is not available).
int RestartProcessElevated(const char* parameters);
int RestartProcess(const char* parameters);
int RespawnProcess(const char* parameters);

// Restarting the machine is not available to this library: 0 with the last error 50.
int RebootSystem();

// Writes "TELMORA_Logfile_Snapshot_<yyyy>_<mm>_<dd>_<hh>.<mi>_<tick:8 hex>.zip" (local
// time) into the temporary folder, holding, from the current folder, "orva.zrp",
// "Setup.log", "audio/*.log" and every file of "spool/mail/outgoing/"; then, from the
// product's application-data folder, its "orva.zrp" and every file of "log/" (with a
// non-empty comment written as "log/_comment.txt" for the time of the snapshot).
// Missing files are skipped; entries carry the relative names. The archive's path goes
// into out, bounded. 1; 0 for a null out or size 0, or when the archive cannot be
// created or completed.
int CreateLogSnapshot(char* out, size_t size, const char* comment);
