// Finding the outside programs tests compare with, and whether a missing one fails the
// test (CI) or skips it (a developer's machine without every package).
#include "tests/support/outside_tool.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sstream>

bool OutsideToolFound(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool OutsideToolsRequired() {
  const char* ci = getenv("CI");
  return ci && (strcmp(ci, "true") == 0 || strcmp(ci, "1") == 0);
}

bool OutsideToolUsable(const std::string& name) {
  if (OutsideToolFound(name)) return true;
  if (OutsideToolsRequired()) ADD_FAILURE() << name << " is not installed (CI=true: nothing may be missing)";
  return false;
}
