// Tracked locks: recursion, the holder record, and the warnings of a wait that runs out
// (each naming the waiting site and the holder's site).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/locks.h"
#include "platform/clock.h"
#include "tests/common/support/log_test_env.h"

namespace {

// Holds a section on another thread until released, entered either through LockEnter
// (with the site holder.cpp:10) or directly on the mutex.
class Holder {
 public:
  Holder(CriticalSection* section, bool tracked) : section_(section) {
    thread_ = std::thread([this, tracked] {
      if (tracked) {
        LockEnter(section_, 1000, "holder.cpp", 10);
      } else {
        pthread_mutex_lock(&section_->mutex);
      }
      held_ = true;
      while (!release_) std::this_thread::yield();
      if (tracked) {
        LockLeave(section_, "holder.cpp", 11);
      } else {
        pthread_mutex_unlock(&section_->mutex);
      }
    });
    while (!held_) std::this_thread::yield();
  }
  ~Holder() {
    release_ = true;
    thread_.join();
  }

 private:
  CriticalSection* section_;
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

class LocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVA_LOG_STDERR", "1", 1);
    ASSERT_EQ(LockInit(&section_), 1);
  }
  void TearDown() override { PlatformUseRealClock(); }
  LogTestEnv env_;
  CriticalSection section_;
};

}  // namespace

TEST_F(LocksTest, RecursiveEntryRecordsTheNewestSite) {
  ASSERT_EQ(LockEnter(&section_, 0, "a.cpp", 1), 1);
  ASSERT_EQ(LockEnter(&section_, 0, "b.cpp", 2), 1);
  LockOwner owner;
  ASSERT_EQ(LockGetOwner(&section_, &owner), 1);
  EXPECT_STREQ(owner.file, "b.cpp");
  EXPECT_EQ(owner.line, 2);
  EXPECT_NE(owner.time, 0);
  EXPECT_EQ(LockLeave(&section_, "b.cpp", 3), 1);
  EXPECT_EQ(LockLeave(&section_, "a.cpp", 4), 1);
  ASSERT_EQ(LockGetOwner(&section_, &owner), 1);
  EXPECT_EQ(owner.time, 0);
  // Released twice, so another thread gets it at once.
  int entered = -1;
  std::thread([&] {
    entered = LockEnter(&section_, 0, "c.cpp", 5);
    if (entered) LockLeave(&section_, "c.cpp", 6);
  }).join();
  EXPECT_EQ(entered, 1);
}

TEST_F(LocksTest, LeavingASectionNeverEnteredWarnsAndLeavesNothing) {
  static CriticalSection neverEntered;  // an address no other test has used
  ASSERT_EQ(LockInit(&neverEntered), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LockLeave(&neverEntered, "x.cpp", 12), 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("warning: trying to leave unused mutex in module x.cpp, l.12"), std::string::npos) << log;
}

TEST_F(LocksTest, TimeOutWarningsNameBothSites) {
  struct Case {
    const char* name;
    bool tracked;        // holder entered through LockEnter
    bool holderLeft;     // ... and then a direct holder took over after it left
    int64_t clockShift;  // seconds the wall clock moves between holding and waiting
    const char* second;  // the second warning
  };
  const int64_t start = 1700000000;
  const Case cases[] = {
      {"holder known", true, false, 35, "warning: mutex was acquired in module holder.cpp, l.10, 35 seconds ago"},
      {"clock set back", true, false, -7,
       "warning: mutex was last acquired in module holder.cpp, l.10, 7 seconds later"},
      {"record left, held directly", true, true, 0,
       "warning: mutex was acquired in module holder.cpp, l.10, 1700000000 seconds ago"},
      {"never entered through LockEnter", false, false, 0, "warning: no known information about mutex"},
  };
  // One section per case: the table remembers every address it has seen.
  static CriticalSection sections[sizeof cases / sizeof cases[0]];
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    CriticalSection& section = sections[i];
    ASSERT_EQ(LockInit(&section), 1);
    PlatformUseVirtualClock(start, 0);
    if (c.holderLeft) {
      Holder first(&section, true);
    }
    Holder holder(&section, c.tracked && !c.holderLeft);
    PlatformUseVirtualClock(start + c.clockShift, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LockEnter(&section, 1200, "waiter.cpp", 20), 0);
    std::string log = testing::internal::GetCapturedStderr();
    size_t first = log.find("warning: forced to wait more than 1 seconds in module waiter.cpp, l.20");
    size_t second = log.find(c.second);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
  }
}

TEST_F(LocksTest, WaitEndsWhenTheHolderLeaves) {
  std::atomic<bool> held{false};
  std::thread holder([&] {
    LockEnter(&section_, 0, "holder.cpp", 1);
    held = true;
    PlatformSleepMs(100);
    LockLeave(&section_, "holder.cpp", 2);
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(LockEnter(&section_, 30000, "waiter.cpp", 3), 1);
  LockOwner owner;
  ASSERT_EQ(LockGetOwner(&section_, &owner), 1);
  EXPECT_STREQ(owner.file, "waiter.cpp");
  EXPECT_EQ(LockLeave(&section_, "waiter.cpp", 4), 1);
  holder.join();
}
