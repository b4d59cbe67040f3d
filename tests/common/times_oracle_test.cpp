// Local fields, the numeric form, strftime patterns and the GMT form of random
// instants (fixed seed) and of the daylight-saving switches, checked against GNU date
// in the Central European zone.
#include <gtest/gtest.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "common/times.h"
#include "tests/common/berlin_zone.h"

namespace {

// The strftime pattern both sides print; C locale names on both.
const char kPattern[] = "%a %b %d %e %j %y %H:%M:%S %Z %z %U %W";

// Output of a shell command, trailing line feed removed.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[256];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// What date prints for t: local numeric form, fields, the pattern, then the UTC form.
std::string DateOracle(Time32 t) {
  std::string at = "@" + std::to_string(t);
  return RunCommand("TZ=Europe/Berlin LC_ALL=C date -d " + at +
                    " '+%d.%m.%Y %H:%M:%S|%-d %-m %Y %-H %-M %-S %w|" + kPattern +
                    "' && LC_ALL=C date -u -d " + at + " '+%a, %d. %b %Y %H:%M:%S GMT'");
}

// The same line from our routines.
std::string OurLine(Time32 t) {
  char numeric[64], pattern[128], gmt[64];
  std::string line = TimeFormatNumeric(t, numeric, sizeof numeric);
  line += "|" + std::to_string(TimeGetDay(t)) + " " + std::to_string(TimeGetMonth(t)) + " " +
          std::to_string(TimeGetYear(t)) + " " + std::to_string(TimeGetHour(t)) + " " +
          std::to_string(TimeGetMinute(t)) + " " + std::to_string(TimeGetSecond(t)) + " " +
          std::to_string(TimeGetWeekday(t));
  line += "|";
  line += TimeStrftime(t, pattern, sizeof pattern, kPattern);
  line += "\n";
  line += TimeFormatGmt(t, gmt, sizeof gmt);
  return line;
}

TEST(TimeOracle, AgreesWithGnuDate) {
  std::vector<Time32> instants = {
      1, -1, INT32_MAX, INT32_MIN, 951782400, 951868800,  // 29 Feb / 1 Mar 2000 (UTC)
      1616893199, 1616893200, 1635641999, 1635642000,     // the 2021 switches
      1640991599, 1640991600, 1709245800,
  };
  std::mt19937 random(20210301);
  std::uniform_int_distribution<int64_t> anyTime(INT32_MIN, INT32_MAX);
  while (instants.size() < 300) {
    Time32 t = static_cast<Time32>(anyTime(random));
    if (t != 0) instants.push_back(t);  // 0 means now
  }
  for (Time32 t : instants) {
    std::string expected = DateOracle(t);
    ASSERT_FALSE(expected.empty()) << "date did not answer for " << t;
    EXPECT_EQ(OurLine(t), expected) << t;
  }
}

TEST(TimeOracle, MakeDateIsStandardMidnightAsDateReadsIt) {
  std::mt19937 random(1109);
  std::uniform_int_distribution<int> anyYear(1902, 2037), anyMonth(1, 12), anyDay(1, 28);
  for (int i = 0; i < 60; ++i) {
    int year = anyYear(random), month = anyMonth(random), day = anyDay(random);
    char date[32];
    snprintf(date, sizeof date, "%04d-%02d-%02d 00:00:00 +0100", year, month, day);
    std::string expected =
        RunCommand(std::string("TZ=Europe/Berlin date -d '") + date + "' +%s");
    EXPECT_EQ(std::to_string(TimeMakeDate(day, month, year)), expected) << date;
  }
}

}  // namespace
