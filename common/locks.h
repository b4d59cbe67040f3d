// Tracked locks: recursive critical sections entered with a time-out. For every section
// entered through LockEnter the library remembers where (source name and line) and when
// it was last entered, so that a wait that runs out can name the holder in the log.
#pragma once
#include <pthread.h>
#include <stdint.h>

#include "common/times.h"

// A recursive lock owned by the caller. Initialise it with LockInit before the first
// LockEnter and keep it alive while the lock table may name it (the table never forgets).
struct CriticalSection {
  pthread_mutex_t mutex;
};

// The last entry of one section through LockEnter.
struct LockOwner {
  const CriticalSection* section;  // key of the record
  char file[260];                  // lock site's source name
  int line;                        // lock site's source line
  Time32 time;                     // time of the last LockEnter, 0 after LockLeave
};

// Makes section a recursive lock; 1 on success, 0 when the system refused.
int LockInit(CriticalSection* section);
// Releases the system resources of a section that no thread holds and that will not
// be entered again.
void LockDestroy(CriticalSection* section);

// Enters section, waiting in the kernel at most timeoutMs milliseconds of the monotonic
// clock (wall-clock steps do not stretch or cut the wait; 0 tries once). 1 when entered:
// the section's LockOwner record then holds file, line and the current time. 0 when the
// time-out passed: the section is not entered (the caller must not LockLeave it) and
// three warnings are logged: how long this site waited, then who entered the section
// last and how long ago (or that no one is known). A thread that holds the section
// enters it again at once; every successful LockEnter needs one LockLeave.
int LockEnter(CriticalSection* section, uint32_t timeoutMs, const char* file, int line);

// Leaves a section entered by this thread through LockEnter: 1, with the record's time
// set to 0. 0 when no LockEnter ever entered section: a warning naming file and line is
// logged and nothing is left.
int LockLeave(CriticalSection* section, const char* file, int line);

// Copies the section's record into *out: 1, or 0 when LockEnter never entered it.
int LockGetOwner(const CriticalSection* section, LockOwner* out);

// The section whose time-out warnings the calling thread is writing right now, else
// null. The text log reads it so that a time-out of its own lock is written without
// waiting for that lock again. A second time-out on the same thread while the warnings
// are being written is not logged at all.
const CriticalSection* LockWarningSection();
