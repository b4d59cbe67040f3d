// Process control: commands started without a shell and waited for, the start-up
// batch with its log lines, restarts of this very program (which, started with the
// restart arguments, only writes down how it was started and ends), elevation and the
// machine restart that is not available.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/process_control.h"
#include "common/system.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "tests/common/support/log_capture.h"
#include "tests/common/support/temp_folder.h"

namespace {

// Started as "<program> +r|-r <profile>" or "<program> --respawned <marker>", this
// program writes its arguments and its working folder to the marker file
// (<profile>.seen for a restart) and ends before any test runs.
__attribute__((constructor)) void ActAsStartedInstance() {
  // A constructor runs before main, so the arguments come from /proc/self/cmdline, where each one
  // ends in a NUL byte. An empty argument is kept: "a\0\0b\0" splits into "a", "" and "b".
  std::string cmdline = ReadFileBytes("/proc/self/cmdline");
  std::vector<std::string> args;
  for (size_t at = 0; at < cmdline.size();) {
    size_t end = cmdline.find('\0', at);
    args.push_back(cmdline.substr(at, end - at));
    at = end + 1;
  }
  // An ordinary test run has too few arguments or another first one, so it returns here or at the
  // empty marker below and goes on to main.
  if (args.size() < 3) return;
  std::string marker;
  if (args[1] == "+r" || args[1] == "-r") marker = args[2] + ".seen";
  if (args[1] == "--respawned") marker = args[2];
  if (marker.empty()) return;
  char folder[PATH_MAX] = "";
  if (!getcwd(folder, sizeof folder)) folder[0] = 0;
  std::string text = std::string("cwd=") + folder;
  for (size_t i = 1; i < args.size(); ++i) text += "|" + args[i];
  // Written under another name and then renamed, so that AwaitMarker, which reads as soon as the
  // marker exists, can't see half of the text.
  WriteFileBytes(marker + ".tmp", text);
  rename((marker + ".tmp").c_str(), marker.c_str());
  // Ends without reaching main: a started copy that ran the tests would start further copies.
  _exit(0);
}

// 1 once the file exists (waits up to 10 s).
bool AwaitFile(const std::string& path) {
  struct stat st;
  // 500 looks 20 ms apart. The first comes before any sleep, so a file that is already there costs
  // no wait.
  for (int i = 0; i < 500; ++i) {
    if (stat(path.c_str(), &st) == 0) return true;
    PlatformSleepMs(20);
  }
  return false;
}

// The marker's text once it appears, else "".
std::string AwaitMarker(const std::string& path) { return AwaitFile(path) ? ReadFileBytes(path) : ""; }

// The path ends in '/', unlike what getcwd gives, so a comparison with a working folder has to
// drop it first.
std::string ProgramFolder() {
  char folder[PATH_MAX];
  ModuleFolder(nullptr, folder, sizeof folder);
  return folder;
}

class ProcessControl : public ::testing::Test {
 protected:
  void SetUp() override { PlatformUseRealClock(); }
  TempFolder temp;
};

// Looks once, so it suits only files whose command was waited for; use AwaitFile for a command
// started without a wait.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST_F(ProcessControl, CommandsRunWithoutAShell) {
  std::string spaced = temp.Sub("with space");
  // A shell would end the command at the ';' and replace $(id) by the output of id. Here touch
  // gets three arguments and makes three files, all there on return because the call waits.
  std::string command = "touch \"" + spaced + "\" " + temp.Sub("a;touch") + " " + temp.Sub("$(id)");
  ASSERT_EQ(RunProgram(command.c_str(), 1, 10), 1);
  EXPECT_TRUE(Exists(spaced)) << "a quoted argument stays one argument";
  EXPECT_TRUE(Exists(temp.Sub("a;touch"))) << "a ';' is an ordinary byte";
  EXPECT_TRUE(Exists(temp.Sub("$(id)"))) << "nothing is expanded";
}

// A result of 1 means the program started and, if waited for, ended in time. Without a wait the
// seconds don't matter: "sleep 0.2" with 0 seconds succeeds, while "sleep 5" waited for with 0
// seconds times out.
TEST_F(ProcessControl, RunProgramResults) {
  struct Case {
    const char* command;
    int wait;
    int seconds;
    int result;
    uint32_t error;
  } cases[] = {
      {"true", 1, 10, 1, kErrorSuccess},
      {"false", 1, 10, 1, kErrorSuccess},  // ended in time, whatever its exit code
      {"sleep 0.2", 0, 0, 1, kErrorSuccess},
      {"sleep 5", 1, 0, 0, kErrorWaitTimeout},
      {"/nonexistent/program", 1, 1, 0, kErrorFileNotFound},
      {"no-such-program-anywhere", 0, 0, 0, kErrorFileNotFound},
      {"", 1, 1, 0, kErrorInvalidParameter},
      {"   ", 0, 0, 0, kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(c.command, c.wait, c.seconds), c.result) << c.command;
    EXPECT_EQ(PlatformGetLastError(), c.error) << c.command;
  }
}

TEST_F(ProcessControl, StartupBatchRunsItsCommandsAndLogsEach) {
  std::string batch = temp.Sub("startup.txt");
  // 511 characters, then a piece that would run (and be waited for) if it were taken
  // for a line of its own.
  std::string longLine = "0 echo " + std::string(503, 'x') + " " + "1 touch " + temp.Sub("fragment");
  // Skipped lines count too, which makes the overlong one number 7; its part before the fragment
  // is 7 + 503 + 1 = 511 characters. The last line has no newline and must still run.
  WriteFileBytes(batch, "# comment\n"
                        "\n"
                        "0 touch " + temp.Sub("one") + "\r\n"
                        "5\n"
                        "; 0 touch " + temp.Sub("commented") + "\n"
                        "\t2\t/nonexistent/x  \n" +
                        longLine + "\n"
                        "1 touch " + temp.Sub("last"));
  LogCapture log;
  ASSERT_EQ(RunStartupBatch(batch.c_str(), 1), 1);
  EXPECT_TRUE(AwaitFile(temp.Sub("one")));  // started without a wait
  EXPECT_TRUE(Exists(temp.Sub("last")));
  EXPECT_FALSE(Exists(temp.Sub("commented")));
  EXPECT_FALSE(Exists(temp.Sub("fragment"))) << "no piece of an overlong line runs";
  EXPECT_FALSE(Exists(batch));
  std::vector<std::string> expected = {
      "process startup batch <" + batch + ">",
      "process <touch " + temp.Sub("one") + "> OK",
      "process </nonexistent/x> FAILED: 2",
      "process startup batch <" + batch + ">: line 7 longer than 511 characters, skipped",
      "process <touch " + temp.Sub("last") + "> OK",
      "process startup batch <" + batch + "> deleted",
  };
  std::vector<std::string> lines = log.Lines();
  // Has to stop the test on a mismatch, as the loop indexes lines by the size of expected. The
  // equal count also shows that the comment, the blank line and the lone "5" log nothing.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
}

TEST_F(ProcessControl, StartupBatchThatCannotBeOpenedLogsNothing) {
  LogCapture log;
  EXPECT_EQ(RunStartupBatch(temp.Sub("missing").c_str(), 1), 0);
  EXPECT_EQ(RunStartupBatch(nullptr, 0), 0);
  // Checked before the next batch, which opens and so writes log lines of its own.
  EXPECT_TRUE(log.Lines().empty());
  WriteFileBytes(temp.Sub("kept"), "0 true\n");
  EXPECT_EQ(RunStartupBatch(temp.Sub("kept").c_str(), 0), 1);
  EXPECT_TRUE(Exists(temp.Sub("kept")));
}

TEST_F(ProcessControl, RestartSelfStartsThisProgramWithItsMarkerAndProfile) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // readlink adds no NUL, hence the byte kept free above.
  exe[n] = 0;
  struct Case {
    int flag;
    const char* marker;
    std::string profile;
  } cases[] = {
      {1, "+r", temp.Sub("orva.zrp")},
      {0, "-r", temp.Sub("pro file \"quoted\".zrp")},
  };
  char current[PATH_MAX];
  ASSERT_NE(getcwd(current, sizeof current), nullptr);
  for (const Case& c : cases) {
    LogCapture log;
    // The call returns and this process goes on. Each case has its own profile name, so the second
    // can't pick up the first one's marker.
    ASSERT_EQ(RestartSelf(c.flag, c.profile.c_str()), 1);
    EXPECT_EQ(AwaitMarker(c.profile + ".seen"), "cwd=" + std::string(current) + "|" + c.marker + "|" +
                                                    c.profile);
    // The log shows the profile as given, its inner quotes not escaped, though the new instance
    // still receives it as one argument.
    EXPECT_TRUE(log.Contains("==> restarting \"" + std::string(exe) + "\" " + c.marker + " \"" + c.profile + "\""));
  }
}

TEST_F(ProcessControl, RespawnStartsAnInstanceInTheProgramFolderAndGoesOn) {
  std::string marker = temp.Sub("respawned");
  ASSERT_EQ(RespawnProcess(("--respawned " + marker + " \"two words\"").c_str()), 1);
  std::string folder = ProgramFolder();
  // RespawnProcess starts the copy in the program's folder, where RestartSelf keeps the current
  // one.
  folder.pop_back();  // the working folder without its trailing '/'
  EXPECT_EQ(AwaitMarker(marker), "cwd=" + folder + "|--respawned|" + marker + "|two words");
}

TEST_F(ProcessControl, RestartEndsThisProcessWithExitCodeZero) {
  std::string marker = temp.Sub("restarted");
  // EXPECT_EXIT runs the statement in a child process, so the restart ends that child and not the
  // test program. The instance it started lives on and writes the marker awaited below.
  EXPECT_EXIT(RestartProcess(("--respawned " + marker).c_str()), ::testing::ExitedWithCode(0), "");
  EXPECT_NE(AwaitMarker(marker), "");
}

TEST_F(ProcessControl, ElevationIsTheAdministratorsUserAndCannotBeGained) {
  EXPECT_EQ(IsProcessElevated(), geteuid() == 0 ? 1 : 0);
  if (geteuid() == 0) {
    std::string marker = temp.Sub("elevated");
    EXPECT_EXIT(RestartProcessElevated(("--respawned " + marker).c_str()), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(AwaitMarker(marker), "");
    // Only the effective user changes; the real one stays root, which is what lets the test switch
    // back below.
    ASSERT_EQ(seteuid(65534), 0);  // as an ordinary user
  }
  LogCapture log;
  EXPECT_EQ(IsProcessElevated(), 0);
  // Called without EXPECT_EXIT because a refused restart returns 0 and leaves the process running.
  EXPECT_EQ(RestartProcessElevated("--respawned x"), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorNotSupported);
  // The checks since the switch are EXPECTs, so a failed one still gets here and later tests don't
  // run as the wrong user. A run not started by root has nothing to restore.
  bool restored = getuid() != 0 || seteuid(0) == 0;
  ASSERT_TRUE(restored);
  EXPECT_TRUE(log.Contains("RestartProcessElevated 50 "));
}

TEST_F(ProcessControl, RebootIsNotAvailable) {
  // Called directly in the test process, which works only as long as the function refuses and
  // returns.
  EXPECT_EQ(RebootSystem(), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorNotSupported);
}

}  // namespace
