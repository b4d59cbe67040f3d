// The MutexNoLog switch across processes: a process that switches logging off
// silences every copy whose first line comes while it runs, and such a copy keeps the
// switch alive after the first process has ended; a copy that started earlier keeps
// logging, and once every holder has ended logging works again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/log.h"
#include "tests/common/support/log_test_env.h"
#include "tests/common/support/temp_folder.h"

namespace {

// A child process driven through two pipes: it runs one step per command byte and
// answers each with its current log mode.
class Child {
 public:
  template <typename Step>
  explicit Child(Step step) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      LogResetForTest();
      char command;
      while (read(down[0], &command, 1) == 1 && command != 'q') {
        step(command);
        char mode = static_cast<char>('0' + LogGetMode());
        (void)!write(up[1], &mode, 1);
      }
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }
  // Runs one step; the child's log mode afterwards.
  int Do(char command) {
    char mode = 0;
    if (write(to_, &command, 1) != 1 || read(from_, &mode, 1) != 1) return -1;
    return mode - '0';
  }
  void Quit() {
    if (pid_ <= 0) return;
    (void)!write(to_, "q", 1);
    int status;
    waitpid(pid_, &status, 0);
    close(to_);
    close(from_);
    pid_ = -1;
  }
  ~Child() { Quit(); }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

class LogNoLogTest : public LogFixture {};

}  // namespace

TEST_F(LogNoLogTest, TheSwitchLivesAsLongAsAnySilencedProcess) {
  Child early([](char c) { LogPrintf("early %c", c); });
  ASSERT_EQ(early.Do('1'), LogModeCommonAppData);  // first line before the switch

  Child off([](char) { LogSetMode(LogModeOff); });
  ASSERT_EQ(off.Do('x'), LogModeOff);

  Child second([](char c) { LogPrintf("second %c", c); });
  EXPECT_EQ(second.Do('1'), LogModeOff);
  EXPECT_EQ(early.Do('2'), LogModeCommonAppData);  // set up before: keeps logging

  off.Quit();  // the first process ends; the silenced one keeps the switch alive
  Child third([](char c) { LogPrintf("third %c", c); });
  EXPECT_EQ(third.Do('1'), LogModeOff);
  EXPECT_EQ(second.Do('2'), LogModeOff);  // silent for its whole life
  second.Quit();
  third.Quit();

  Child fourth([](char c) { LogPrintf("fourth %c", c); });
  EXPECT_EQ(fourth.Do('1'), LogModeCommonAppData);  // no holder left
  fourth.Quit();
  early.Quit();

  std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(IsLogLine(lines[0], "early 1"));
  EXPECT_TRUE(IsLogLine(lines[1], "early 2"));
  EXPECT_TRUE(IsLogLine(lines[2], "fourth 1"));
}

TEST_F(LogNoLogTest, ProbesAtTheSameMomentDoNotSilenceEachOther) {
  // A switch file left behind by an ended process: nobody holds it. Many processes
  // setting up at once all find it unheld and log.
  WriteFileBytes(env_.root() + "/run/MutexNoLog", "");
  ASSERT_EQ(chmod((env_.root() + "/run/MutexNoLog").c_str(), 0600), 0);  // made by a process of ours
  constexpr int kProcesses = 12;
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      LogResetForTest();
      LogPrintf("process %d", p);
      _exit(LogGetMode() == LogModeCommonAppData ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(SplitLogLines(ReadFileBytes(LogPath())).size(), static_cast<size_t>(kProcesses));
}
