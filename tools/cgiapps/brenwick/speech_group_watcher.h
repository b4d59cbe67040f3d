// The end of the adapter's whole process group with brenwick, SIGKILL included: a
// small watcher process in the adapter's group waits on a pipe that only brenwick can
// write to and kills the group when brenwick's end closes.
#pragma once
#include <sys/types.h>

// A watcher of the group that leader leads (a child of this process that is not reaped
// yet): 1 with *watcher, the watcher's id (a child of this process to reap after the
// group ended), and *lifeFd, this process's end of the pipe, which it keeps until the
// group has ended; 0 when none could be started. Call it right after the leader's fork
// and before forking anything else: a process forked meanwhile would hold the pipe too.
int SpeechWatchGroup(pid_t leader, pid_t* watcher, int* lifeFd);

// Ends the group's watcher: reaps it (the group's end, ProcessEndGroup, killed it) and
// closes this process's end of the pipe.
void SpeechEndGroupWatch(pid_t watcher, int lifeFd);
