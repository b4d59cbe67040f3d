// The console echo never ends or misleads the process: standard error a pipe or socket
// whose reader goes away drops the echoes (the program is not ended by SIGPIPE and every
// line still reaches the log), and a process that started with descriptor 2 closed echoes
// nothing into the file that later gets that number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/log.h"
#include "tests/common/support/log_test_env.h"

namespace {

class LogEchoTest : public LogFixture {};

constexpr int kLines = 2000;
constexpr const char* kOtherFileVariable = "ORVA_TEST_LOG_ECHO_OTHER_FILE";
constexpr int kHelperLines = 20;
constexpr int kHelperFdTaken = 3;  // exit code: the other file did not get descriptor 2

// This program run again with descriptor 2 closed (kOtherFileVariable set): the first
// file it opens gets descriptor 2, then it logs.
__attribute__((constructor)) void LogWithStandardErrorClosedAtStart() {
  const char* other = getenv(kOtherFileVariable);
  if (!other) return;
  int fd = open(other, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd != STDERR_FILENO) _exit(kHelperFdTaken);
  for (int i = 0; i < kHelperLines; ++i) LogPrintf("closed stderr line %d", i);
  _exit(0);
}

// Reads fd until a whole line came (up to 5 s); true when one did.
bool LineArrives(int fd) {
  std::string got;
  while (got.find('\n') == std::string::npos) {
    struct pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, 5000) <= 0) return false;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

TEST_F(LogEchoTest, ReaderOfStandardErrorGoesAway) {
  struct Case {
    const char* name;
    bool socket;
  };
  const Case cases[] = {{"pipe", false}, {"socket", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogResetForTest();
    unlink(LogPath().c_str());
    int ends[2];
    ASSERT_EQ(c.socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : pipe2(ends, O_CLOEXEC), 0);
    int gone[2];  // closed by the parent once the reader has gone
    ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGPIPE, SIG_DFL);  // as a program starts
      close(ends[0]);
      close(gone[1]);
      dup2(ends[1], STDERR_FILENO);
      LogPrintf("before the reader went");
      char byte;
      while (read(gone[0], &byte, 1) < 0 && errno == EINTR) {
      }
      for (int i = 0; i < kLines; ++i) LogPrintf("after the reader went %d", i);
      _exit(0);
    }
    close(ends[1]);
    close(gone[0]);
    EXPECT_TRUE(LineArrives(ends[0]));
    close(ends[0]);
    close(gone[1]);
    EXPECT_TRUE(ChildEndsWithin(child, 10));  // exit 0, not SIGPIPE
    const std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines + 1));
    EXPECT_TRUE(IsLogLine(lines[0], "before the reader went"));
    for (int i = 0; i < kLines; ++i) {
      ASSERT_TRUE(IsLogLine(lines[static_cast<size_t>(i) + 1], "after the reader went " + std::to_string(i)))
          << lines[static_cast<size_t>(i) + 1];
    }
  }
}

// A program that blocks SIGPIPE itself and has one pending for the whole process (sent
// by another, waiting for its sigwait) still finds exactly that one: the signal the
// echo's broken pipe raised is taken back, not left pending for the program to find.
TEST_F(LogEchoTest, BrokenEchoLeavesTheProgramsOwnPendingSignalAlone) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) _exit(100);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
    kill(getpid(), SIGPIPE);  // pending for the process, not for the thread
    dup2(ends[1], STDERR_FILENO);
    LogPrintf("to a reader");
    close(ends[0]);
    LogPrintf("to a reader that is gone");
    const struct timespec none = {0, 0};
    int found = 0;
    while (sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE) ++found;
    _exit(found);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status));  // the program's own signal, once
  EXPECT_EQ(SplitLogLines(ReadFileBytes(LogPath())).size(), 2u);
}

TEST_F(LogEchoTest, StandardErrorClosedAtStartEchoesNowhere) {
  const std::string other = env_.root() + "/opened-later";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);  // standard output open: the echo is on
    close(null);
    close(STDERR_FILENO);
    setenv(kOtherFileVariable, other.c_str(), 1);
    execl("/proc/self/exe", "log_echo_helper", static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_TRUE(ChildEndsWithin(child, 10));
  EXPECT_EQ(ReadFileBytes(other), "");
  const std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kHelperLines));
  EXPECT_TRUE(IsLogLine(lines[kHelperLines - 1], "closed stderr line " + std::to_string(kHelperLines - 1)));
}
