// Two threads format different dates with the routines that write into a buffer of
// their own; each thread must read back its own text every time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/times.h"
#include "tests/common/berlin_zone.h"

namespace {

struct Expected {
  std::string shortForm, date, longForm, gmt, numeric, pattern;
};

Expected ExpectedTexts(Time32 t) {
  return {TimeFormatShort(t), TimeFormatDate(t),      TimeFormatLong(t, nullptr, 0),
          TimeFormatGmt(t, nullptr, 0), TimeFormatNumeric(t, nullptr, 0),
          TimeStrftime(t, nullptr, 0, "%d.%m.%Y %H:%M")};
}

// Formats t over and over; counts every text that is not the one expected.
void FormatRepeatedly(Time32 t, const Expected& expected, std::atomic<int>* mismatches) {
  for (int i = 0; i < 2000; ++i) {
    if (expected.shortForm != TimeFormatShort(t)) ++*mismatches;
    if (expected.date != TimeFormatDate(t)) ++*mismatches;
    if (expected.longForm != TimeFormatLong(t, nullptr, 0)) ++*mismatches;
    if (expected.gmt != TimeFormatGmt(t, nullptr, 0)) ++*mismatches;
    if (expected.numeric != TimeFormatNumeric(t, nullptr, 0)) ++*mismatches;
    if (expected.pattern != TimeStrftime(t, nullptr, 0, "%d.%m.%Y %H:%M")) ++*mismatches;
  }
}

TEST(TimeThreads, EachThreadReadsItsOwnText) {
  const Time32 winter = 1614603909;  // 1 March 2021
  const Time32 summer = 1626345296;  // 15 July 2021
  Expected winterTexts = ExpectedTexts(winter);
  Expected summerTexts = ExpectedTexts(summer);
  ASSERT_NE(winterTexts.longForm, summerTexts.longForm);
  std::atomic<int> mismatches{0};
  std::thread a(FormatRepeatedly, winter, std::cref(winterTexts), &mismatches);
  std::thread b(FormatRepeatedly, summer, std::cref(summerTexts), &mismatches);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
