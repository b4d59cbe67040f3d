// Usage figures, machine facts and the polling wait on a lock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/system.h"
#include "platform/clock.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

// Holds the lock on another thread until released.
struct HeldElsewhere {
  // Not owned; the lock must outlive this object, as the destructor still lets the thread unlock
  // it.
  std::recursive_timed_mutex* lock;
  std::promise<void> release;
  std::thread holder;
  explicit HeldElsewhere(std::recursive_timed_mutex* l) : lock(l) {
    std::promise<void> taken;
    auto takenFuture = taken.get_future();
    auto releaseFuture = release.get_future();
    // The thread locks and unlocks by itself, because a recursive mutex has to be released by the
    // thread that owns it.
    holder = std::thread([this, &taken, f = std::move(releaseFuture)]() mutable {
      lock->lock();
      taken.set_value();
      f.wait();
      lock->unlock();
    });
    // The constructor returns only once the other thread has the lock, so a test cannot find it
    // free by chance.
    takenFuture.wait();
  }
  ~HeldElsewhere() {
    // Must come before the join, as the thread waits for this signal before it unlocks and ends.
    release.set_value();
    holder.join();
  }
};

}  // namespace

TEST(CriticalSectionWait, FreeOrOwnLockAtOnce) {
  std::recursive_timed_mutex lock;
  ASSERT_EQ(CriticalSectionWait(&lock, 2), 1);
  EXPECT_EQ(CriticalSectionWaitAt(&lock, 2, ".\\log", 10), 1);  // recursive on the same thread
  // Each successful wait leaves the lock held once more, so two waits need two unlocks.
  lock.unlock();
  lock.unlock();
}

TEST(CriticalSectionWait, TimesOutWithItsMessage) {
  std::recursive_timed_mutex lock;
  HeldElsewhere held(&lock);
  // The tick count starts at 5000, so a wait of two seconds must end at 7000. The check allows 100
  // ms more for the last polling step.
  PlatformUseVirtualClock(1700000000, 5000);
  {
    LogCapture log;
    EXPECT_EQ(CriticalSectionWait(&lock, 2), 0);
    EXPECT_GE(PlatformTickMs(), 7000u);
    EXPECT_LE(PlatformTickMs(), 7100u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "system error: can't acquire semaphore after 2 seconds");
  }
  {
    LogCapture log;
    EXPECT_EQ(CriticalSectionWaitAt(&lock, 1, ".\\fax", 42), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "warning: forced to wait more than 1 seconds in module .\\fax, l.42");
  }
  PlatformUseRealClock();
}

// The bias is UTC minus local time in minutes: noon UTC is 14:00 in Berlin in July, which gives
// -120, and 07:00 in New York in January, which gives 300.
TEST(TimeZoneBias, SummerWinterAndUtc) {
  struct Row {
    const char* zone;
    int64_t instant;
    int bias;
  } rows[] = {
      {"Europe/Berlin", 1719835200, -120},  // 2024-07-01 12:00 UTC
      {"Europe/Berlin", 1705320000, -60},   // 2024-01-15 12:00 UTC
      {"America/New_York", 1705320000, 300},
      {"UTC", 1719835200, 0},
  };
  for (const Row& r : rows) {
    EnvSetting tz("TZ", r.zone);
    // Makes the C library read the changed TZ.
    tzset();
    PlatformUseVirtualClock(r.instant, 0);
    EXPECT_EQ(TimeZoneBias(), r.bias) << r.zone << " " << r.instant;
    PlatformUseRealClock();
  }
  // The last EnvSetting has restored TZ by now, and the C library has to take that up as well.
  tzset();
}

TEST(ProcessCpuUsage, FirstCallZeroThenBoundedAndStableWithinATick) {
  // Expects that nothing in this process has asked for the usage before.
  EXPECT_EQ(ProcessCpuUsage(), 0u);
  // Spin until this process has used 100 ms of processor time, however busy the machine.
  std::atomic<uint64_t> spin{0};
  const clock_t start = clock();
  while (clock() - start < CLOCKS_PER_SEC / 10) spin.fetch_add(1);
  const unsigned busy = ProcessCpuUsage();
  EXPECT_LE(busy, 99u);
  EXPECT_GE(busy, 1u);
  // A virtual clock that stands still keeps both calls within the same tick, so the second must
  // repeat the first figure.
  PlatformUseVirtualClock(1700000000, 123456);
  const unsigned a = ProcessCpuUsage();
  EXPECT_EQ(ProcessCpuUsage(), a);
  PlatformUseRealClock();
}

TEST(ProcessMemoryUsage, GrowsWithTouchedMemory) {
  const uint64_t before = ProcessMemoryUsage();
  ASSERT_GT(before, 0u);
  // Filling with ones touches every page and so makes the block resident. The check asks for 60 of
  // its 64 MiB, which leaves some slack.
  std::vector<char> block(64u << 20, 1);
  EXPECT_GE(ProcessMemoryUsage(), before + (60u << 20));
  // Uses the block after the measurement, so it has to exist until then.
  EXPECT_EQ(block[12345], 1);
}

TEST(MachineFacts, AgreeWithTheKernel) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string text((std::istreambuf_iterator<char>(cpuinfo)), std::istreambuf_iterator<char>());
  EXPECT_EQ(CpuIsVirtualized(), text.find(" hypervisor") != std::string::npos ? 1 : 0);
  std::ifstream release("/proc/sys/kernel/osrelease");
  unsigned major = 0, minor = 0;
  char dot;
  release >> major >> dot >> minor;
  // The major number goes above the low byte: kernel 6.1 gives 6 * 256 + 1 = 1537.
  EXPECT_EQ(WindowsVersion(), major * 256 + minor);
#if defined(__x86_64__)
  EXPECT_EQ(NativeProcessorArchitecture(), 9);
#endif
}

TEST(ConsoleSwitch, OnlyTheOnSwitchExists) {
  EXPECT_EQ(ConsoleSwitch(1), 1);
  EXPECT_EQ(ConsoleSwitch(0), 0);
}
