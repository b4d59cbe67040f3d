// Threads that a copy of the library starts and does not wait for, but that must not
// outlive the copy: a group keeps their handles, lets go of those that have ended
// whenever it starts another, and joins the rest when its owner tears the copy down.
#pragma once
#include "common/threads.h"

struct ThreadGroup;

// A new, empty group; it lives as long as the copy of the library (never freed).
ThreadGroup* ThreadGroupCreate();
// Starts function(argument) as a thread of the group: 1, or 0 when it was not started.
int ThreadGroupStart(ThreadGroup* group, ThreadFunction function, void* argument);
// Waits until every thread of the group has ended completely (ThreadJoin); the owner
// first asks them to end by its own means.
void ThreadGroupJoinAll(ThreadGroup* group);
