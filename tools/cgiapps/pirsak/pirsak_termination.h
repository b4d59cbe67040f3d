// pirsak and SIGTERM (also SIGINT and SIGHUP), as a web server ends a gateway program
// that takes too long: while a job is in flight (its render, its conversion, the put of
// its files at dest), the signal is only noted, and the run cancels the job, removes
// its job folder (or finishes putting a whole set) and its lock before it ends by the
// same signal; at any other time the tool ends at once, removing the lock file it holds.
#pragma once

// Installs the handler (the program does; tests that run pirsak in their own process
// do not).
void PirsakCatchTermination();

// Says whether a job is in flight (from just before it is submitted until its files
// are put at dest or its job folder is removed).
void PirsakNoteJobInFlight(int running);

// The lock file to remove when the tool ends by a signal (null: none).
void PirsakNoteLockFile(const char* path);

// 1 once termination was asked for.
int PirsakTerminationRequested();

// Ends the tool by the signal that asked for it (after the run cleaned up).
[[noreturn]] void PirsakEndByTermination();
