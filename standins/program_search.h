// Finding an outside program that a stand-in runs (espeak-ng, gs): the stand-ins start
// programs by full path through posix_spawn, never through a shell.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <string>

// The full path of the executable name in a folder of PATH (or of
// /usr/local/bin:/usr/bin:/bin when PATH is unset or empty); "" when there is none.
inline std::string StandinFindProgram(const char* name) {
  const char* path = getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}
