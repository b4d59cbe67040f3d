// Finding the outside programs tests compare with, and whether a missing one fails the
// test (CI) or skips it (a developer's machine without every package); the closing
// lines that tell ctest and the reader which tests were skipped and why.
#include "tests/support/outside_tool.h"

#include <errno.h>  // program_invocation_short_name
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <sstream>
#include <vector>

namespace {

std::mutex gSkipsLock;
std::vector<std::string> gSkips;  // "<Suite.Test>: <reason>", in the order noted

// Prints the skip lines once every test has run, when none failed: a failed program
// must show as failed, whatever else it skipped.
class SkipSummary : public testing::EmptyTestEventListener {
  void OnTestProgramEnd(const testing::UnitTest& unitTest) override {
    std::lock_guard<std::mutex> hold(gSkipsLock);
    if (!unitTest.Passed()) return;
    for (const std::string& skip : gSkips) printf("orva-skipped: %s: %s\n", program_invocation_short_name, skip.c_str());
    fflush(stdout);
  }
};

// Every test program links this file; the listener joins before main runs.
const bool gSkipSummaryAdded = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SkipSummary);
  return true;
}();

}  // namespace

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

std::string OutsideToolsMissing(std::initializer_list<const char*> names) {
  std::string missing;
  for (const char* name : names) {
    if (!OutsideToolFound(name)) missing += (missing.empty() ? "" : ", ") + std::string(name);
  }
  return missing;
}

bool OutsideToolsRequired() {
  const char* ci = getenv("CI");
  return ci && (strcmp(ci, "true") == 0 || strcmp(ci, "1") == 0);
}

bool OutsideToolUsable(const std::string& name) {
  if (OutsideToolFound(name)) return true;
  if (OutsideToolsRequired()) {
    ADD_FAILURE() << name << " is not installed (CI=true: nothing may be missing)";
  } else {
    OutsideToolNoteSkip(name + " is not installed (a check left out)");
  }
  return false;
}

void OutsideToolNoteSkip(const std::string& what) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "(set-up)";
  std::lock_guard<std::mutex> hold(gSkipsLock);
  gSkips.push_back(name + ": " + what);
}
