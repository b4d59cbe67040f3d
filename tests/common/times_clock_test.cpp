// The clock, the local offset and times made from calendar fields, in the Central
// European zone with a virtual platform clock.
#include <gtest/gtest.h>

#include "common/times.h"
#include "platform/clock.h"
#include "tests/common/berlin_zone.h"

namespace {

class TimeClock : public ::testing::Test {
 protected:
  void TearDown() override { PlatformUseRealClock(); }
};

TEST_F(TimeClock, NowIsTheClockWithinTheTime32Range) {
  struct Case {
    int64_t clock;
    Time32 expected;
  } cases[] = {
      {1614603909, 1614603909},
      {INT32_MAX, INT32_MAX},
      {int64_t{INT32_MAX} + 1, -1},  // 2038-01-19 03:14:08 UTC and later
      {int64_t{1} << 40, -1},
      {int64_t{INT32_MIN} - 1, -1},
  };
  for (const Case& c : cases) {
    PlatformUseVirtualClock(c.clock, 0);
    EXPECT_EQ(TimeNow(), c.expected) << c.clock;
  }
}

TEST_F(TimeClock, RealClockGivesTheCurrentTime) {
  Time32 now = TimeNow();
  EXPECT_GT(now, 1600000000);
  EXPECT_NEAR(now, PlatformWallSeconds(), 2);
}

TEST_F(TimeClock, LocalOffsetFollowsDaylightSaving) {
  struct Case {
    int64_t clock;
    int32_t offset;
  } cases[] = {
      {1614603909, 3600},  // 1 March 2021
      {1626345296, 7200},  // 15 July 2021
      {1616893199, 3600},  // 28 March 2021 01:59:59, last second of winter time
      {1616893200, 7200},  // 03:00:00 summer time
      {1635641999, 7200},  // 31 October 2021 02:59:59 summer time
      {1635642000, 3600},  // 02:00:00 winter time again
  };
  for (const Case& c : cases) {
    PlatformUseVirtualClock(c.clock, 0);
    EXPECT_EQ(TimeLocalOffset(), c.offset) << c.clock;
  }
}

TEST_F(TimeClock, UtcAndLocalSecondsShiftByTheOffsetAndStayInRange) {
  PlatformUseVirtualClock(1626345296, 0);  // summer: +7200
  EXPECT_EQ(TimeUtcToLocal(1626345296), 1626352496);
  EXPECT_EQ(TimeLocalToUtc(1626352496), 1626345296);
  EXPECT_EQ(TimeUtcToLocal(0), 7200);  // 0 is a time here, not "now"
  EXPECT_EQ(TimeLocalToUtc(0), -7200);
  EXPECT_EQ(TimeUtcToLocal(INT32_MAX - 100), -1);
  EXPECT_EQ(TimeLocalToUtc(INT32_MIN + 100), -1);
}

TEST_F(TimeClock, MakeDateGivesLocalStandardMidnight) {
  struct Case {
    int day, month, year;
    Time32 expected;
  } cases[] = {
      {1, 3, 2021, 1614553200},
      {15, 7, 2021, 1626303600},  // summer: 01:00 on the clock
      {29, 2, 2024, 1709161200},
      {31, 2, 2021, 1614726000},  // rolls over to 3 March
      {0, 1, 1970, -3600},        // day 0 is held to 1
      {32, 0, 2021, 1612047600},  // 31 January: day and month held
      {19, 1, 2038, 2147468400},
      {20, 1, 2038, -1},  // past the Time32 range
      {14, 12, 1901, -2147475600},
      {13, 12, 1901, -1},
      {0, 13, 1800, -1},  // read as 1 December 1900
      {1, 1, 2147483647, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeMakeDate(c.day, c.month, c.year), c.expected)
        << c.day << "." << c.month << "." << c.year;
  }
  EXPECT_EQ(TimeGetHour(TimeMakeDate(15, 7, 2021)), 1);
}

TEST_F(TimeClock, SystemTimeIsReadAsLocalStandardTime) {
  struct Case {
    SYSTEMTIME record;
    Time32 expected;
  } cases[] = {
      {{2021, 3, 1, 1, 14, 5, 9, 999}, 1614603909},
      {{2021, 3, 6, 1, 14, 5, 9, 0}, 1614603909},      // day of week ignored
      {{2021, 7, 4, 15, 12, 34, 56, 0}, 1626348896},   // summer: an hour later on the clock
      {{2021, 13, 0, 1, 0, 0, 0, 0}, 1640991600},      // month 13 rolls into January 2022
      {{2038, 1, 2, 19, 4, 14, 7, 0}, INT32_MAX},  // the last second of the range
      {{2038, 1, 2, 19, 4, 14, 8, 0}, -1},
      {{2100, 1, 0, 1, 0, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeFromSystemTime(&c.record), c.expected) << c.record.wYear << "-" << c.record.wMonth;
  }
  EXPECT_EQ(TimeFromSystemTime(nullptr), -1);
}

}  // namespace
