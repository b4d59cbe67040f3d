// Children that an operation owns: a child that dies with the process that started it,
// and the end of a child's whole process group, reaped, on every path; and a program's
// own end when it is asked to end by a signal.
#pragma once
#include <sys/types.h>

// In a child right after fork: arranges for signal to reach this process when its
// parent (the thread that forked it) ends, and makes this process lead a process group
// of its own when ownGroup is nonzero. 0 when parent, the process that forked it, has
// ended already (the caller then ends at once); 1 otherwise.
int ProcessDieWithParent(int signal, pid_t parent, int ownGroup);

// Kills every process of the group that the child leader leads (SIGKILL) and reaps the
// leader; the group is killed while the leader is still unreaped, so that its id names
// no other group. A leader that has ended already is only reaped (with what is left of
// its group killed). 1 when the leader was reaped here, with its wait status in *status
// when status is not null; 0 when leader is no unreaped child of this process.
int ProcessEndGroup(pid_t leader, int* status);

// Installs handler for the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP),
// each blocked while the handler runs, system calls not restarted.
void ProcessCatchEndingSignals(void (*handler)(int));

// Ends the process by signal with its default action (async-signal-safe: for the end of
// a handler that has cleaned up); _exit(128 + signal) should the signal not end it.
[[noreturn]] void ProcessEndBySignal(int signal);
