// A scratch file for harnesses whose reader takes a path: made once under $TMPDIR (or
// /tmp) and removed when the run ends. Each harness program has one.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

inline char gFuzzScratchPath[4096];

inline void FuzzScratchRemove() { unlink(gFuzzScratchPath); }

// Opens the scratch file named after the harness; -1 when it cannot be made.
inline int FuzzScratchOpen(const char* harness) {
  const char* tmp = getenv("TMPDIR");
  snprintf(gFuzzScratchPath, sizeof gFuzzScratchPath, "%s/%s_XXXXXX", tmp && *tmp ? tmp : "/tmp", harness);
  int fd = mkstemp(gFuzzScratchPath);
  if (fd >= 0) atexit(FuzzScratchRemove);
  return fd;
}
