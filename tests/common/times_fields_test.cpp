// Local calendar fields and German names of fixed instants in the Central European
// zone: winter, summer, both daylight-saving switches, 29 February, the year end,
// the ends of the 32-bit range and times before 1970.
#include <gtest/gtest.h>

#include <string>

#include "common/times.h"
#include "platform/clock.h"
#include "tests/common/berlin_zone.h"

namespace {

// An instant and the local fields expected for it. Weekdays count from 0 for Sunday. The names are
// Latin-1, so the umlaut in the name of March is the single byte 0xE4.
struct FieldCase {
  Time32 t;
  int day, month, year, hour, minute, second, weekday;
  const char* weekdayName;
  const char* monthName;
};

// Zero is left out because it reads as the current time. The value -1 is an ordinary instant here,
// one second before 1970 in UTC and so 00:59:59 local time.
const FieldCase kFieldCases[] = {
    {1614603909, 1, 3, 2021, 14, 5, 9, 1, "Montag", "M\xE4rz"},
    {1626345296, 15, 7, 2021, 12, 34, 56, 4, "Donnerstag", "Juli"},
    {1616893199, 28, 3, 2021, 1, 59, 59, 0, "Sonntag", "M\xE4rz"},  // last winter second
    {1616893200, 28, 3, 2021, 3, 0, 0, 0, "Sonntag", "M\xE4rz"},    // 02:00 is skipped
    {1635641999, 31, 10, 2021, 2, 59, 59, 0, "Sonntag", "Oktober"},  // summer 02:59:59
    {1635642000, 31, 10, 2021, 2, 0, 0, 0, "Sonntag", "Oktober"},    // winter 02:00:00
    {1709245800, 29, 2, 2024, 23, 30, 0, 4, "Donnerstag", "Februar"},
    {1640991599, 31, 12, 2021, 23, 59, 59, 5, "Freitag", "Dezember"},
    {1640991600, 1, 1, 2022, 0, 0, 0, 6, "Samstag", "Januar"},
    {INT32_MAX, 19, 1, 2038, 4, 14, 7, 2, "Dienstag", "Januar"},
    {-1, 1, 1, 1970, 0, 59, 59, 4, "Donnerstag", "Januar"},
    {-86400, 31, 12, 1969, 1, 0, 0, 3, "Mittwoch", "Dezember"},
    {-123456789, 2, 2, 1966, 3, 26, 51, 3, "Mittwoch", "Februar"},
    {INT32_MIN, 13, 12, 1901, 21, 45, 52, 5, "Freitag", "Dezember"},
};

TEST(TimeFields, FixedInstants) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(TimeGetDay(c.t), c.day);
    EXPECT_EQ(TimeGetMonth(c.t), c.month);
    EXPECT_EQ(TimeGetYear(c.t), c.year);
    EXPECT_EQ(TimeGetHour(c.t), c.hour);
    EXPECT_EQ(TimeGetMinute(c.t), c.minute);
    EXPECT_EQ(TimeGetSecond(c.t), c.second);
    // Counted from the clock fields, not from the time passed since midnight: 14:05:09 gives
    // 50709, and 03:00:00 on 28 March gives 10800, though only 7200 seconds have passed that day.
    EXPECT_EQ(TimeGetSecondsOfDay(c.t), c.hour * 3600 + c.minute * 60 + c.second);
    EXPECT_EQ(TimeGetWeekday(c.t), c.weekday);
    EXPECT_STREQ(TimeGetWeekdayName(c.t), c.weekdayName);
    EXPECT_STREQ(TimeGetMonthName(c.t), c.monthName);
    // A Time32 holds whole seconds, so there is no fraction to report.
    EXPECT_EQ(TimeGetMillisecond(c.t), 0);
  }
}

TEST(TimeFields, EveryNameOfBothTables) {
  // 3 January 2021 was a Sunday; the 15th of each month of 2021 walks the months.
  const char* weekdays[] = {"Sonntag",  "Montag",  "Dienstag", "Mittwoch",
                            "Donnerstag", "Freitag", "Samstag"};
  for (int i = 0; i < 7; ++i) {
    // Noon keeps the instant well away from either midnight. The days run from Sunday the 3rd to
    // Saturday the 9th, so i is also the expected weekday.
    Time32 t = TimeMakeDate(3 + i, 1, 2021) + 12 * 3600;
    EXPECT_EQ(TimeGetWeekday(t), i);
    EXPECT_STREQ(TimeGetWeekdayName(t), weekdays[i]);
  }
  const char* months[] = {"Januar", "Februar", "M\xE4rz",  "April",   "Mai",      "Juni",
                          "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  for (int m = 1; m <= 12; ++m) {
    // TimeMakeDate gives midnight in standard time, which is 01:00 on the clock in summer and
    // still falls on the 15th.
    Time32 t = TimeMakeDate(15, m, 2021);
    EXPECT_EQ(TimeGetMonth(t), m);
    // Months count from 1, the array from 0.
    EXPECT_STREQ(TimeGetMonthName(t), months[m - 1]);
  }
}

TEST(TimeFields, ZeroReadsAsNow) {
  // Fixes "now" at 15 July 2021, 12:34:56 local summer time, so the fields read for 0 can be
  // compared with constants.
  PlatformUseVirtualClock(1626345296, 0);
  EXPECT_EQ(TimeGetDay(0), 15);
  EXPECT_EQ(TimeGetHour(0), 12);
  EXPECT_EQ(TimeGetSecondsOfDay(0), 12 * 3600 + 34 * 60 + 56);
  EXPECT_STREQ(TimeGetWeekdayName(0), "Donnerstag");
  EXPECT_STREQ(TimeGetMonthName(0), "Juli");
  // Without this, later tests in the same process would still see the fixed time.
  PlatformUseRealClock();
}

}  // namespace
