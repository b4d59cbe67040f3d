// Another user holding an flock on one of our files: a child that switches to that user
// (the tests run as root), opens the path and keeps its lock until it is ended.
#pragma once
#include <sys/types.h>

#include <string>

// A child as user opens path (read-only, never waiting at a FIFO; a folder as a folder)
// and holds an flock of kind on it until OtherUserEnd, or for at most seconds. The
// child's pid, or -1 when it could not take the lock.
pid_t OtherUserHolds(const std::string& path, int kind, uid_t user, unsigned seconds);
// Ends such a child and reaps it (nothing for a pid of 0 or less).
void OtherUserEnd(pid_t child);
