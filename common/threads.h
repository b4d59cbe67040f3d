// Thin thread routines on pthreads: start a thread, terminate it, ask whether it has
// finished, and close the handle. A handle is a small record shared by the thread and
// its owner; whichever lets go last frees it.
#pragma once
#include <stdint.h>

// Exit code of a thread that has not finished yet.
enum : uint32_t { kThreadStillActive = 259 };

typedef uint32_t (*ThreadFunction)(void* argument);

struct ThreadHandle;

// Starts function(argument) on a new thread with the default stack size, running at
// once. When threadId is not null it receives the thread's kernel id. Returns the
// handle, which the caller owns and releases with ThreadClose; null when the thread
// was not started (nothing is reported).
ThreadHandle* ThreadStart(ThreadFunction function, void* argument, uint32_t* threadId);

// Asks the thread to end at its next cancellation point (a sleep, a wait, a file
// call) and records the exit code 0. Non-zero when the request was delivered, 0 for a
// null handle or a thread that has already finished.
int ThreadKill(ThreadHandle* handle);

// 1 when the thread has ended, or ends within waitMs milliseconds; 0 for a null handle
// or a thread that still runs after the wait.
int ThreadFinished(ThreadHandle* handle, uint32_t waitMs);

// Lets go of the handle: the thread keeps running on its own if it has not finished,
// and its resources go back to the system when it ends. Null is ignored.
void ThreadClose(ThreadHandle* handle);

// Waits until the thread has ended completely, out of this library's code too, and
// lets go of the handle (in place of ThreadClose). What a copy of the library that is
// unloaded does with every thread it started: nothing of its code may run after it is
// gone. Null is ignored. In a child made by fork, where the thread does not run,
// only the handle is let go.
void ThreadJoin(ThreadHandle* handle);

// 1 in the process that loaded this copy of the library; 0 in a child made by fork
// without exec, which has none of the copy's threads: its teardown leaves their work
// (and their queues, which the parent writes) alone.
int ThreadInLoadingProcess();

// 1 once the copy's teardown has begun (it is being unloaded, or the process ends):
// its threads are then being waited for, and none of them may load a library (the
// loader is busy unloading this one and would wait for them in turn).
int ThreadCopyTearingDown();
