// The one way tests ask for outside programs: a test whose tool is missing is skipped on
// a developer's machine and fails under CI=true; a program whose tests passed apart from
// such skips names them in its closing lines (which make ctest show it skipped), a
// program with a failure does not. This program runs copies of itself whose child tests
// need a tool that is on no PATH.
#include "tests/support/outside_tool.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char kChildVariable[] = "ORVA_OUTSIDE_TOOL_CHILD";

// Run only as the child: needs a program the PATH below does not hold.
TEST(OutsideToolChild, NeedsGhostscript) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run by OutsideTool";
  ORVA_NEED_TOOL("gs");
  ADD_FAILURE() << "gs was found on " << getenv("PATH");
}

// Run only as the child: a check of its own that uses the tool where it is found.
TEST(OutsideToolChild, ChecksWithGhostscriptWhereFound) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run by OutsideTool";
  EXPECT_FALSE(OutsideToolUsable("gs"));
}

// Run only as the child: a failure beside the skips, whose message quotes a skip line.
TEST(OutsideToolChild, Fails) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run by OutsideTool";
  ADD_FAILURE() << "failing as asked\norva-skipped: t_common_outside_tool_test: OutsideToolChild.Fails: quoted\n";
}

struct ChildRun {
  int exitCode = -1;
  std::string output;
};

// The child run of the tests that match filter with CI set to ci ("" leaves it unset).
ChildRun RunChild(const char* ci, const char* filter) {
  ChildRun run;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return run;
  self[n] = 0;
  std::string command = std::string("env -u CI ") + (*ci ? std::string("CI=") + ci + " " : "") + kChildVariable +
                        "=1 PATH=/nonexistent '" + self + "' --gtest_filter='" + filter + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while ((n = static_cast<ssize_t>(fread(buffer, 1, sizeof buffer, pipe))) > 0)
    run.output.append(buffer, static_cast<size_t>(n));
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(OutsideTool, MissingToolSkipsButFailsUnderCi) {
  if (getenv(kChildVariable)) GTEST_SKIP();
  const std::string skipped = "\norva-skipped: t_common_outside_tool_test: OutsideToolChild.NeedsGhostscript: "
                              "gs is not installed\n";
  const std::string leftOut = "\norva-skipped: t_common_outside_tool_test: "
                              "OutsideToolChild.ChecksWithGhostscriptWhereFound: gs is not installed (a check left out)\n";
  struct Case {
    const char* ci;
    const char* filter;
    bool passes;
    std::vector<std::string> closing;  // the skip lines that end the output, in order
  } cases[] = {
      {"", "OutsideToolChild.NeedsGhostscript", true, {skipped}},
      {"false", "OutsideToolChild.NeedsGhostscript", true, {skipped}},
      {"true", "OutsideToolChild.NeedsGhostscript", false, {}},
      {"1", "OutsideToolChild.NeedsGhostscript", false, {}},
      {"", "OutsideToolChild.NeedsGhostscript:OutsideToolChild.ChecksWithGhostscriptWhereFound", true,
       {skipped, leftOut}},
      {"true", "OutsideToolChild.ChecksWithGhostscriptWhereFound", false, {}},
      // A failure beside a skip: the program must show as failed, not as skipped.
      {"", "OutsideToolChild.NeedsGhostscript:OutsideToolChild.Fails", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("CI=") + c.ci + " " + c.filter);
    ChildRun run = RunChild(c.ci, c.filter);
    EXPECT_EQ(run.exitCode == 0, c.passes) << run.output;
    std::string ending;
    for (const std::string& line : c.closing) ending += line.substr(1);
    // What ctest's SKIP_REGULAR_EXPRESSION looks for: a skip line at the very end.
    size_t lastLine = run.output.rfind('\n', run.output.size() - 2) + 1;
    bool endsWithSkip = run.output.compare(lastLine, 14, "orva-skipped: ") == 0;
    EXPECT_EQ(endsWithSkip, !c.closing.empty()) << run.output;
    if (!c.closing.empty()) {
      EXPECT_EQ(run.output.substr(run.output.size() - std::min(ending.size(), run.output.size())), ending)
          << run.output;
    }
  }
}

// The list `make test` prints from a ctest log holds the programs' own skip lines only:
// not the start of a line that the log's echo of each skip regular expression gives.
TEST(OutsideTool, TheSkipListOfACtestLogHoldsOnlyTheProgramsLines) {
  if (getenv(kChildVariable)) GTEST_SKIP();
  const std::string source = getenv("ORVA_SOURCE_DIR") ? getenv("ORVA_SOURCE_DIR") : ".";
  const std::string command =
      "sh '" + source + "/scripts/skipped-tests.sh' '" + source + "/tests/fixtures/ctest/last_test_skips.log'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(output,
            "orva-skipped: t_common_zip_oracle_test: Zip.NamesReadBack: not installed: unzip\n"
            "orva-skipped: t_dialog_framework_notify_mail_oracle_test: NotifyMail.BodyIsCutAtItsLimit: python3 is "
            "not installed\n"
            "orva-skipped: t_dialog_framework_notify_mail_oracle_test: NotifyMail.NoMailWithoutAnAddress: python3 is "
            "not installed\n");
}

TEST(OutsideTool, FoundOnThePathOrByItsPath) {
  EXPECT_TRUE(OutsideToolFound("sh"));
  EXPECT_TRUE(OutsideToolFound("/bin/sh"));
  EXPECT_FALSE(OutsideToolFound("orva-no-such-program"));
  EXPECT_FALSE(OutsideToolFound("/nonexistent/sh"));
  EXPECT_EQ(OutsideToolsMissing({"sh", "orva-no-such-program", "/bin/sh", "orva-none-either"}),
            "orva-no-such-program, orva-none-either");
  EXPECT_EQ(OutsideToolsMissing({"sh"}), "");
}

}  // namespace
