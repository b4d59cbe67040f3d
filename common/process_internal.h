// Starting and waiting for programs, shared by the process-control sources. Not part of
// the library's interface (process_control.h is).
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Splits a command line into the program and its arguments (blanks and tabs between
// them, quoted parts kept whole without their quotes).
std::vector<std::string> ProcessSplitCommandLine(const char* commandLine);

// Starts program (looked up in PATH unless it holds a '/') with argv (argv[0] first),
// in workFolder when it is not null. 1 with *pid set; 0 with the last error set.
int ProcessSpawn(const char* program, const std::vector<std::string>& argv, const char* workFolder, pid_t* pid);

// Waits up to timeoutMs for the process to end: 1 when it did (last error 0), 0 with
// the last error 258 when it still runs. The process is reaped either way: a process
// that still runs is handed to a thread that waits for its end.
int ProcessWaitEnd(pid_t pid, uint64_t timeoutMs);

// Lets the process run on its own; a thread reaps it when it ends.
void ProcessDetach(pid_t pid);
