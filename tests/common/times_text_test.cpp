// The German text forms, the GMT form, strftime patterns and the relative form for
// fixed instants in the Central European zone; "now" comes from a virtual clock.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "common/times.h"
#include "platform/clock.h"
#include "tests/common/berlin_zone.h"

namespace {

// Fixed instants go through the formatting routines and the returned text is compared byte for
// byte with German or GMT literals. The fixture pins the clock to one afternoon before each test,
// which is what makes a time of 0, "today" and "yesterday" predictable; tests that need another
// present move the clock themselves. The tables cover content, and the later tests cover the
// buffer contract: cutting with a terminator, and the routine's own buffer when the caller gives
// none.
const Time32 kMarch1 = 1614603909;  // Monday 1 March 2021, 14:05:09 (CET)

class TimeText : public ::testing::Test {
 protected:
  // Runs before each test, so a test that moves the clock does not affect the next one.
  void SetUp() override { PlatformUseVirtualClock(kMarch1, 0); }
  void TearDown() override { PlatformUseRealClock(); }
};

// Rows sit on the edges where a conversion slips: one second either side of New Year, both 2021
// clock changes, a leap day and a negative time. 1616893200 is 01:00 UTC, the moment 02:00 becomes
// 03:00 local time; 1635642000 is also 01:00 UTC, but local time is back at 02:00.
TEST_F(TimeText, FixedForms) {
  struct Case {
    Time32 t;
    const char* numeric;
    const char* date;
    // Umlauts are single Latin-1 bytes, so \xE4 counts as one byte wherever a text is cut.
    const char* longForm;
    const char* gmt;
  } cases[] = {
      {kMarch1, "01.03.2021 14:05:09", "1. M\xE4rz 2021", "1. M\xE4rz 2021, 14:05:09 Uhr",
       "Mon, 01. Mar 2021 13:05:09 GMT"},
      {1626345296, "15.07.2021 12:34:56", "15. Juli 2021", "15. Juli 2021, 12:34:56 Uhr",
       "Thu, 15. Jul 2021 10:34:56 GMT"},
      {1616893200, "28.03.2021 03:00:00", "28. M\xE4rz 2021", "28. M\xE4rz 2021, 03:00:00 Uhr",
       "Sun, 28. Mar 2021 01:00:00 GMT"},
      {1635642000, "31.10.2021 02:00:00", "31. Oktober 2021", "31. Oktober 2021, 02:00:00 Uhr",
       "Sun, 31. Oct 2021 01:00:00 GMT"},
      {1709245800, "29.02.2024 23:30:00", "29. Februar 2024", "29. Februar 2024, 23:30:00 Uhr",
       "Thu, 29. Feb 2024 22:30:00 GMT"},
      {1640991599, "31.12.2021 23:59:59", "31. Dezember 2021", "31. Dezember 2021, 23:59:59 Uhr",
       "Fri, 31. Dec 2021 22:59:59 GMT"},
      {1640991600, "01.01.2022 00:00:00", "1. Januar 2022", "1. Januar 2022, 00:00:00 Uhr",
       "Fri, 31. Dec 2021 23:00:00 GMT"},
      {-86400, "31.12.1969 01:00:00", "31. Dezember 1969", "31. Dezember 1969, 01:00:00 Uhr",
       "Wed, 31. Dec 1969 00:00:00 GMT"},
      {0, "01.03.2021 14:05:09", "1. M\xE4rz 2021", "1. M\xE4rz 2021, 14:05:09 Uhr",
       "Mon, 01. Mar 2021 13:05:09 GMT"},  // 0 reads as now
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    // Three routines share this buffer, so each result is compared before the next call overwrites
    // it.
    char buffer[128];
    EXPECT_STREQ(TimeFormatNumeric(c.t, buffer, sizeof buffer), c.numeric);
    EXPECT_STREQ(TimeFormatDate(c.t), c.date);
    EXPECT_STREQ(TimeFormatLong(c.t, buffer, sizeof buffer), c.longForm);
    EXPECT_STREQ(TimeFormatGmt(c.t, buffer, sizeof buffer), c.gmt);
  }
}

// The date is left out only when day and year both match now. From 14:05:09, going back 14 hours
// gives 00:05 on the same day, while 15 hours gives 23:05 on 28 February and brings the date in,
// without leading zeros or a year.
TEST_F(TimeText, ShortFormSaysTheDateUnlessToday) {
  struct Case {
    Time32 now, t;
    const char* expected;
  } cases[] = {
      {kMarch1, kMarch1 - 14 * 3600, "00:05 Uhr"},
      {kMarch1, kMarch1 - 15 * 3600, "28.2., 23:05 Uhr"},
      {kMarch1, 1626345296, "15.7., 12:34 Uhr"},
      // Same day of the year, one year earlier: not today.
      {1657879200, 1626343200, "15.7., 12:00 Uhr"},
      {1640991600, 1640991599, "31.12., 23:59 Uhr"},
  };
  for (const Case& c : cases) {
    PlatformUseVirtualClock(c.now, 0);
    EXPECT_STREQ(TimeFormatShort(c.t), c.expected) << c.now << " " << c.t;
  }
  // The loop leaves the clock at its last row, so it is set back before 0 is read as now.
  PlatformUseVirtualClock(kMarch1, 0);
  EXPECT_STREQ(TimeFormatShort(0), "14:05 Uhr");
}

// Units are cut, not rounded: 90 seconds is "1 Minute" and 86399 seconds is "23 Stunden". From a
// full day on, the neighbouring days get a word, other days of the same year a date without year,
// and other years a full date. The New Year rows lie 26 hours apart, so they are past the hour
// form and show that the neighbouring-day words stop at the year boundary.
TEST_F(TimeText, RelativeForms) {
  struct Case {
    // An absolute 0 means "nie" here, whereas the other forms read 0 as now; a relative 0 becomes
    // now itself and gives "vor 0 Sekunden".
    int64_t when;  // relative to now unless absolute is set
    bool absolute;
    Time32 now;
    const char* expected;
  } cases[] = {
      {-1, false, kMarch1, "vor 1 Sekunde"},
      {0, false, kMarch1, "vor 0 Sekunden"},
      {30, false, kMarch1, "in 30 Sekunden"},
      {-59, false, kMarch1, "vor 59 Sekunden"},
      {-60, false, kMarch1, "vor 1 Minute"},
      {90, false, kMarch1, "in 1 Minute"},
      {-3599, false, kMarch1, "vor 59 Minuten"},
      {-3600, false, kMarch1, "vor 1 Stunde"},
      {7200, false, kMarch1, "in 2 Stunden"},
      {-86399, false, kMarch1, "vor 23 Stunden"},
      {-30 * 3600, false, kMarch1, "gestern, 08:05 Uhr"},
      {30 * 3600, false, kMarch1, "morgen, 20:05 Uhr"},
      {-3 * 86400, false, kMarch1, "26.02., 14:05 Uhr"},
      {-365 * 86400, false, kMarch1, "01.03.2020, 14:05 Uhr"},
      {0, true, kMarch1, "nie"},
      {0, true, 1, "nie"},
      // A day before today's day of the year, but a year earlier: not "gestern".
      {1626256800, true, 1657879200, "14.07.2021, 12:00 Uhr"},
      // 31 December seen from 1 January stays a full date.
      {1640934000, true, 1641027600, "31.12.2021, 08:00 Uhr"},
      {1641027600, true, 1640934000, "01.01.2022, 10:00 Uhr"},
      // now 0 reads the clock.
      {kMarch1 - 120, true, 0, "vor 2 Minuten"},
  };
  for (const Case& c : cases) {
    // Only the sum below uses the resolved value; the call gets c.now unchanged, so that its 0
    // really reaches the routine.
    Time32 now = c.now == 0 ? kMarch1 : c.now;
    Time32 when = static_cast<Time32>(c.absolute ? c.when : now + c.when);
    char buffer[64];
    // With no zero bytes left in the buffer, the terminator has to come from the routine.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(TimeFormatRelative(buffer, sizeof buffer, when, c.now), c.expected)
        << when << " from " << c.now;
  }
}

// Unlike the other forms, this one has no buffer of its own: null comes back as null, and size 0
// returns the pointer with its bytes untouched. Five bytes hold "vor " and the terminator, one
// byte only the terminator.
TEST_F(TimeText, RelativeFormIsBoundedAndNeedsABuffer) {
  char small[5];
  EXPECT_STREQ(TimeFormatRelative(small, sizeof small, kMarch1 - 1, kMarch1), "vor ");
  char one[1] = {'x'};
  EXPECT_STREQ(TimeFormatRelative(one, 1, 0, kMarch1), "");
  EXPECT_EQ(TimeFormatRelative(nullptr, 64, kMarch1, kMarch1), nullptr);
  char untouched[4] = "abc";
  EXPECT_EQ(TimeFormatRelative(untouched, 0, kMarch1, kMarch1), untouched);
  EXPECT_STREQ(untouched, "abc");
}

TEST_F(TimeText, StrftimeOverLocalFields) {
  char buffer[64];
  EXPECT_STREQ(TimeStrftime(kMarch1, buffer, sizeof buffer, "%d.%m.%Y %H:%M"), "01.03.2021 14:05");
  EXPECT_STREQ(TimeStrftime(1626345296, buffer, sizeof buffer, "%H:%M %z"), "12:34 +0200");
  EXPECT_STREQ(TimeStrftime(kMarch1, buffer, sizeof buffer, ""), "");
  EXPECT_STREQ(TimeStrftime(kMarch1, buffer, sizeof buffer, nullptr), "");
  // A text longer than the buffer is cut like the other forms.
  EXPECT_STREQ(TimeStrftime(kMarch1, buffer, 8, "%d.%m.%Y %H:%M"), "01.03.2");
  // The 300 letters alone overflow the routine's own buffer, so the result is 127 of them plus the
  // terminator and the year does not appear.
  std::string longPattern(300, 'a');
  longPattern += "%Y";
  const char* own = TimeStrftime(kMarch1, nullptr, 0, longPattern.c_str());
  EXPECT_EQ(strlen(own), 127u);
  EXPECT_EQ(std::string(own), std::string(127, 'a'));
}

TEST_F(TimeText, CallerBuffersAreCutWithATerminator) {
  char buffer[16];
  memset(buffer, 'x', sizeof buffer);
  EXPECT_STREQ(TimeFormatNumeric(kMarch1, buffer, 10), "01.03.202");
  // Size 10 allows nine characters and a terminator at index 9, so index 10 must keep its filler.
  EXPECT_EQ(buffer[10], 'x');
  EXPECT_STREQ(TimeFormatLong(kMarch1, buffer, 6), "1. M\xE4");
  EXPECT_STREQ(TimeFormatGmt(kMarch1, buffer, 4), "Mon");
  EXPECT_STREQ(TimeFormatNumeric(kMarch1, buffer, 1), "");
}

// A null buffer or a size of 0 selects the routine's own buffer, which the next such call
// overwrites. A caller must therefore copy a text it wants to keep.
TEST_F(TimeText, WithoutABufferEachRoutineReusesItsOwn) {
  using Former = char* (*)(Time32, char*, size_t);
  Former formers[] = {TimeFormatLong, TimeFormatGmt, TimeFormatNumeric};
  std::string firsts[3];
  char* owns[3];
  for (int i = 0; i < 3; ++i) {
    char* first = formers[i](kMarch1, nullptr, 64);
    // Copied as a string, because the next call rewrites the memory that first points to.
    firsts[i] = first;
    char* second = formers[i](1626345296, first, 0);  // size 0 also means "own buffer"
    // Both sides are char pointers, so this compares addresses; the check below has a string on
    // one side and compares text.
    EXPECT_EQ(second, first);
    EXPECT_NE(firsts[i], second);  // the second text replaced the first
    owns[i] = second;
  }
  char* ownStrftime = TimeStrftime(kMarch1, nullptr, 0, "%Y");
  char* ownShort = TimeFormatShort(kMarch1);
  char* ownDate = TimeFormatDate(kMarch1);
  EXPECT_EQ(TimeFormatShort(1626345296), ownShort);
  EXPECT_EQ(TimeFormatDate(1626345296), ownDate);
  // Six buffers, none shared between two routines.
  char* all[] = {owns[0], owns[1], owns[2], ownStrftime, ownShort, ownDate};
  // Compares each of the 15 pairs once, by address.
  for (int i = 0; i < 6; ++i) {
    for (int j = i + 1; j < 6; ++j) EXPECT_NE(all[i], all[j]) << i << " " << j;
  }
}

}  // namespace
