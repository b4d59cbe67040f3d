// A writer that waits for the profile's lock while another writer holds it: a signal that
// interrupts the wait (a handler installed without restart) must not lose its update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/ini_file.h"
#include "platform/clock.h"
#include "support/temp_folder.h"

namespace {

std::atomic<int> handled{0};
void CountSignal(int) { handled.fetch_add(1); }

TEST(IniUpdate, InterruptedWaitForTheLockStillWrites) {
  TempFolder tmp;
  const std::string path = tmp.Sub("orva.zrp");
  ASSERT_EQ(IniWriteString(path.c_str(), "main", "first", "1"), 1);

  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_handler = CountSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  // Another writer holds the profile's lock.
  int folder = IniOpenLock(path.c_str());
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);

  std::atomic<int> result{-1};
  std::thread writer([&] { result = IniWriteString(path.c_str(), "main", "second", "2"); });
  for (int i = 0; i < 10; ++i) {
    PlatformSleepMs(20);
    pthread_kill(writer.native_handle(), SIGUSR1);
  }
  PlatformSleepMs(20);
  EXPECT_EQ(result.load(), -1);  // still waiting for the lock
  close(folder);
  writer.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(handled.load(), 0);
  EXPECT_EQ(result.load(), 1);
  std::string value;
  EXPECT_EQ(IniGetString(path.c_str(), "main", "second", &value), 1);
  EXPECT_EQ(value, "2");
  EXPECT_EQ(IniGetString(path.c_str(), "main", "first", &value), 1);
}

}  // namespace
