// The wait of LockEnter does not follow the wall clock: this program runs itself again
// under faketime (the wall clock 10 s ahead, or an hour behind, the monotonic clock left
// alone) and times a 300 ms wait for a section that another thread holds.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/locks.h"
#include "tests/common/support/log_test_env.h"
#include "tests/support/outside_tool.h"

namespace {

constexpr const char* kChildVariable = "ORVA_LOCK_CLOCK_CHILD";
constexpr uint32_t kWaitMs = 300;

std::string SelfPath() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  self[n] = 0;
  return self;
}


// Runs the child test under faketime with the given offset; the real time it took in ms.
long RunChildUnder(const std::string& offset, int* exitCode) {
  std::string command = std::string(kChildVariable) +
                        "=1 FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 "
                        "faketime -f '" + offset + "' '" + SelfPath() +
                        "' --gtest_filter=LockClockChild.WaitsOnce >/dev/null 2>&1";
  auto start = std::chrono::steady_clock::now();
  int rc = system(command.c_str());
  auto elapsed = std::chrono::steady_clock::now() - start;
  *exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

// The child: a section held by another thread, one LockEnter of 300 ms that must time out.
TEST(LockClockChild, WaitsOnce) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run by LockClockTest under faketime";
  LogTestEnv env;
  CriticalSection section;
  ASSERT_EQ(LockInit(&section), 1);
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    LockEnter(&section, 0, "holder.cpp", 1);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    LockLeave(&section, "holder.cpp", 2);
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(LockEnter(&section, kWaitMs, "waiter.cpp", 3), 0);
  release = true;
  holder.join();
}

TEST(LockClockTest, WallClockStepsDoNotChangeTheWait) {
  if (getenv(kChildVariable)) GTEST_SKIP();
  ORVA_NEED_TOOL("faketime");
  struct Case {
    const char* offset;
  } cases[] = {{"+0s"}, {"+10s"}, {"-1h"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    int exitCode = -1;
    long ms = RunChildUnder(c.offset, &exitCode);
    EXPECT_EQ(exitCode, 0);
    // The wait itself is 300 ms; starting the child takes the rest. Following the
    // wall clock it would take 10.3 s (+10s) or end at once (-1h).
    EXPECT_GE(ms, static_cast<long>(kWaitMs));
    EXPECT_LT(ms, 5000L);
  }
}
