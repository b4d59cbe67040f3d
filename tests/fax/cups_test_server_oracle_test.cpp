// The test's own scheduler, halted by Pause, stays halted when the process group of the
// run that started it is orphaned (its shell ended): the kernel wakes a group's stopped
// processes then with SIGHUP and SIGCONT, and a woken cupsd reloads, ending its connections.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/fax/support/cups_test_server.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/support/outside_tool.h"

namespace {

// The state letter of a process in /proc ('T' while stopped); '?' when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() ? text[name + 2] : '?';
}

bool WriteAll(int fd, const void* data, size_t size) { return write(fd, data, size) == static_cast<ssize_t>(size); }
bool ReadAll(int fd, void* data, size_t size) { return read(fd, data, size) == static_cast<ssize_t>(size); }

// The holder: starts a scheduler, reports its process id (0 when it did not start),
// pauses it, says so to the run, and ends it once the test has looked.
[[noreturn]] void HoldPausedServer(int report, int paused, int looked) {
  signal(SIGHUP, SIG_IGN);  // the holder outlives its group's hangup; cupsd sets its own
  pid_t pid = 0;
  {
    TestFolder folder;
    CupsTestServer server;
    if (server.Start(folder.Path("cups"))) pid = server.pid();
    if (pid > 0) server.Pause();
    bool ok = WriteAll(report, &pid, sizeof pid) && WriteAll(paused, "p", 1);
    char byte;
    if (ok && pid > 0) (void)!read(looked, &byte, 1);
  }
  _exit(0);
}

TEST(CupsTestServerPause, APauseOutlastsTheRunThatStartedTheServer) {
  std::string missing = CupsTestServer::MissingReason();
  ORVA_NEED(missing.empty(), missing);
  int report[2], looked[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);  // no scheduler or tool holds an end
  ASSERT_EQ(pipe2(looked, O_CLOEXEC), 0);
  pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    // The run: a process group of its own, tied to the session only through this
    // process, whose parent is outside the group.
    setpgid(0, 0);
    int paused[2];
    if (pipe2(paused, O_CLOEXEC) != 0) _exit(1);
    pid_t holder = fork();
    if (holder < 0) _exit(1);
    if (holder == 0) {
      close(paused[0]);
      close(report[0]);
      close(looked[1]);
      HoldPausedServer(report[1], paused[1], looked[0]);
    }
    close(paused[1]);
    char byte;
    (void)!read(paused[0], &byte, 1);
    _exit(0);  // the group loses its tie: its stopped processes are woken up
  }
  close(report[1]);
  close(looked[0]);
  // However the checks below end, the holder is let go (the end of the pipe tells it),
  // ends its scheduler and itself, and the report pipe ends with it.
  struct LetGo {
    int looked, report;
    ~LetGo() {
      close(looked);
      char byte;
      while (read(report, &byte, 1) > 0) {
      }
      close(report);
    }
  } letGo{looked[1], report[0]};
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  pid_t server = 0;
  ASSERT_TRUE(ReadAll(report[0], &server, sizeof server));
  ASSERT_GT(server, 0) << "the holder's cupsd did not start";
  EXPECT_EQ(ProcessState(server), 'T');
}

}  // namespace
