// A user of a test's own: a uid that names no user and no group on this machine, so
// that what the test makes for it (its /tmp/orva-<uid> among them) is no one else's.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

// An unused uid from 61000 up, spread by the process id so that tests running side by
// side take different ones; 0 when none is free.
inline uid_t TestUnusedUid() {
  for (uid_t candidate = 61000 + static_cast<uid_t>(getpid() % 3000); candidate < 65000; ++candidate) {
    if (!getpwuid(candidate) && !getgrgid(candidate)) return candidate;
  }
  return 0;
}
