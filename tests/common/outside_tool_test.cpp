// The one way tests ask for outside programs: a test whose tool is missing is skipped on
// a developer's machine and fails under CI=true. This program runs a copy of itself
// whose child test needs a tool that is on no PATH.
#include "tests/support/outside_tool.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

const char kChildVariable[] = "ORVA_OUTSIDE_TOOL_CHILD";

// Run only as the child: needs a program the PATH below does not hold.
TEST(OutsideToolChild, NeedsGhostscript) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run by OutsideTool";
  ORVA_NEED_TOOL("gs");
  ADD_FAILURE() << "gs was found on " << getenv("PATH");
}

// Exit status of the child run with the environment given ("" leaves a name unset).
int RunChild(const char* ci) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  std::string command = std::string("env -u CI ") + (*ci ? std::string("CI=") + ci + " " : "") + kChildVariable +
                        "=1 PATH=/nonexistent '" + self +
                        "' --gtest_filter=OutsideToolChild.* > /dev/null 2>&1";
  int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutsideTool, MissingToolSkipsButFailsUnderCi) {
  if (getenv(kChildVariable)) GTEST_SKIP();
  EXPECT_EQ(RunChild(""), 0);
  EXPECT_EQ(RunChild("false"), 0);
  EXPECT_NE(RunChild("true"), 0);
  EXPECT_NE(RunChild("1"), 0);
}

TEST(OutsideTool, FoundOnThePathOrByItsPath) {
  EXPECT_TRUE(OutsideToolFound("sh"));
  EXPECT_TRUE(OutsideToolFound("/bin/sh"));
  EXPECT_FALSE(OutsideToolFound("orva-no-such-program"));
  EXPECT_FALSE(OutsideToolFound("/nonexistent/sh"));
}

}  // namespace
