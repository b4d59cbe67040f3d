// The virtual clock: sleeping advances time instead of waiting; seeded draws repeat.
#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock.h"

// Exercises the real and the virtual clock and the seeded random bytes. Clock and seed outlive a
// single test, so each test first selects the mode it needs, and those that switch to virtual time
// or a seed switch back at the end. Virtual time moves only by the sleeps and advances the tests
// make, which allows exact comparisons; the real clock is compared with a tolerance.
TEST(Clock, RealClockFollowsTheSystem) {
  PlatformUseRealClock();
  int64_t before = static_cast<int64_t>(time(nullptr));
  int64_t now = PlatformWallSeconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 2);
  EXPECT_NEAR(PlatformWallMs() / 1000, now, 2);
  uint64_t t0 = PlatformTickMs();
  PlatformSleepMs(20);
  EXPECT_GE(PlatformTickMs() - t0, 19u);
}

TEST(Clock, VirtualSleepAdvancesWallAndTicks) {
  PlatformUseVirtualClock(1614607509, 5000);
  EXPECT_EQ(PlatformClockIsVirtual(), 1);
  EXPECT_EQ(PlatformWallSeconds(), 1614607509);
  EXPECT_EQ(PlatformTickMs(), 5000u);
  for (int i = 0; i < 600; ++i) PlatformSleepMs(100);  // 60 s without waiting
  EXPECT_EQ(PlatformWallSeconds(), 1614607569);
  EXPECT_EQ(PlatformTickMs(), 65000u);
  PlatformSleepMs(999);
  // Seconds are the milliseconds cut down, not rounded: 1614607569999 ms is still second
  // 1614607569, and one more millisecond reaches the next.
  EXPECT_EQ(PlatformWallSeconds(), 1614607569);
  EXPECT_EQ(PlatformWallMs(), 1614607569999);
  PlatformSleepMs(1);
  EXPECT_EQ(PlatformWallSeconds(), 1614607570);
  EXPECT_EQ(PlatformWallMs(), 1614607570000);
  PlatformUseRealClock();
  EXPECT_EQ(PlatformClockIsVirtual(), 0);
}

TEST(Clock, TickCountWrapsAt32Bits) {
  PlatformUseVirtualClock(0, 0xFFFFFFF0ull);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, whose low 32 bits are 0x10.
  PlatformAdvanceClock(0x20);
  EXPECT_EQ(PlatformTickCount(), 0x10u);
  PlatformUseRealClock();
}

TEST(Clock, SeededDrawsRepeatAndKernelDrawsDiffer) {
  unsigned char a[33], b[33];
  PlatformSetRandomSeed(42);
  ASSERT_EQ(PlatformRandomBytes(a, sizeof a), 1);
  PlatformSetRandomSeed(42);
  ASSERT_EQ(PlatformRandomBytes(b, sizeof b), 1);
  EXPECT_EQ(0, memcmp(a, b, sizeof a));
  // Seed 0 ends the repeatable sequence, so two draws in a row must differ.
  PlatformSetRandomSeed(0);
  ASSERT_EQ(PlatformRandomBytes(a, sizeof a), 1);
  ASSERT_EQ(PlatformRandomBytes(b, sizeof b), 1);
  EXPECT_NE(0, memcmp(a, b, sizeof a));
}
