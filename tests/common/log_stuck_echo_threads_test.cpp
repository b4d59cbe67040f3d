// A process whose standard error nobody reads (a FIFO whose reader stopped reading)
// logs from 8 threads: its console echo must not hold the log, so a fresh process whose
// first line is due to rotate the log returns within 5 s, and its line is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/profile.h"
#include "tests/common/support/log_test_env.h"

namespace {

class LogStuckEchoTest : public LogFixture {};

constexpr int kThreads = 8;
constexpr int kSmallPipe = 4096;


}  // namespace

TEST_F(LogStuckEchoTest, FreshProcessDoesNotWaitForOneWhoseEchoNobodyReads) {
  ASSERT_EQ(ProfileSetInt("main", "maxlogfilesize", 1), 1);
  const std::string fifo = env_.root() + "/stderr.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never read
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, kSmallPipe);

  pid_t stuck = fork();
  ASSERT_GE(stuck, 0);
  if (stuck == 0) {
    int err = open(fifo.c_str(), O_WRONLY);
    dup2(err, STDERR_FILENO);
    close(err);
    alarm(20);  // ends in any case
    std::vector<std::thread> threads;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, until] {
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
          LogPrintf("stuck t%d n%d", t, i);
          if (i % 10 == 0) usleep(1000);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    _exit(0);
  }
  // The echo has filled the pipe: from here on a blocking echo would stay blocked.
  int queued = 0;
  for (int wait = 0; wait < 5000 && queued < kSmallPipe - 512; ++wait) {
    usleep(1000);
    ioctl(reader, FIONREAD, &queued);
  }
  EXPECT_GE(queued, kSmallPipe - 512);
  usleep(100000);

  pid_t fresh = fork();
  ASSERT_GE(fresh, 0);
  if (fresh == 0) {
    LogPrintf("fresh process");
    _exit(0);
  }
  EXPECT_TRUE(ChildEndsWithin(fresh, 5));
  kill(stuck, SIGKILL);
  waitpid(stuck, nullptr, 0);
  close(reader);

  std::string archived = CommandOutput("python3 -c \"import zipfile,glob,sys; "
                                       "[sys.stdout.write(zipfile.ZipFile(a).read(zipfile.ZipFile(a).namelist()[0])"
                                       ".decode('latin-1')) for a in sorted(glob.glob(sys.argv[1] + '*.zip'))]\" '" +
                                       LogPath() + "'");
  std::string all = archived + ReadFileBytes(LogPath());
  EXPECT_NE(all.find("] fresh process\r\n"), std::string::npos);
}
