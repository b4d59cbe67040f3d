// Binary-log records without the file: the local-clock time stamp at fixed instants
// (in the Central European zone, across both daylight-saving changes) and the packing
// of an event's five texts into its 512-byte area. Nothing here writes a record, so
// the writer thread never starts and the virtual clock stays where the test puts it.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/binlog.h"
#include "platform/clock.h"
#include "tests/common/berlin_zone.h"

namespace {

class BinLogRecordTest : public ::testing::Test {
 protected:
  void TearDown() override { PlatformUseRealClock(); }
};

TEST_F(BinLogRecordTest, StampIsLocalWallTimeInMilliseconds) {
  struct Case {
    int64_t utcSeconds;
    uint64_t advanceMs;
    uint64_t expected;
  } cases[] = {
      {0, 0, 3600000},                             // 1970-01-01 01:00 local
      {1614607500, 123, 1614611100123},            // 1 March 2021 14:05:00.123 local, winter
      {1616893199, 999, 1616896799999},            // 28 March 2021 01:59:59.999, last of winter time
      {1616893200, 0, 1616900400000},              // a millisecond later: 03:00 summer time
      {1635641999, 999, 1635649199999},            // 31 October 2021 02:59:59.999 summer time
      {1635642000, 0, 1635645600000},              // 02:00 winter time again
  };
  for (const Case& c : cases) {
    PlatformUseVirtualClock(c.utcSeconds, 0);
    PlatformAdvanceClock(c.advanceMs);
    EXPECT_EQ(BinLogLocalMs(), c.expected) << c.utcSeconds;
  }
}

// The texts as they lie in the area: each up to its terminator.
std::vector<std::string> AreaTexts(const BinLogEventRecord& record) {
  std::vector<std::string> texts;
  size_t at = 0;
  for (size_t i = 0; i < kBinLogEventTexts; ++i) {
    size_t length = strnlen(record.text + at, kBinLogTextAreaSize - at);
    EXPECT_LT(at + length, kBinLogTextAreaSize) << "text " << i << " has no terminator in the area";
    texts.emplace_back(record.text + at, length);
    at += length + 1;
  }
  return texts;
}

TEST_F(BinLogRecordTest, EventTextsArePackedWithTheirTerminators) {
  std::string big(600, 'x');
  std::string half(300, 'y');
  std::string fill(503, 'p');
  struct Case {
    const char* name;
    std::vector<const char*> texts;
    uint16_t used;
    std::vector<std::string> stored;
  } cases[] = {
      {"mixed", {"a", nullptr, "", "bc", nullptr}, 8, {"a", "", "", "bc", ""}},
      {"all empty", {nullptr, nullptr, nullptr, nullptr, nullptr}, 5, {"", "", "", "", ""}},
      {"exactly full", {fill.c_str(), "a", "b", "c", "d"}, 512, {fill, "a", "b", "c", "d"}},
      {"first too long", {big.c_str(), "a", "b", "c", "d"}, 512, {std::string(507, 'x'), "", "", "", ""}},
      {"overflow in the middle", {half.c_str(), half.c_str(), "tail", nullptr, "z"}, 512,
       {half, std::string(207, 'y'), "", "", ""}},
      {"last too long", {"a", "b", "c", "d", big.c_str()}, 512, {"a", "b", "c", "d", std::string(503, 'x')}},
  };
  for (const Case& c : cases) {
    BinLogEventRecord record;
    memset(&record, 0xEE, sizeof record);
    BinLogMakeEvent(&record, 1, 2, 3, c.texts.data());
    EXPECT_EQ(record.header.length, kBinLogEventSize) << c.name;
    EXPECT_EQ(record.first, 1);
    EXPECT_EQ(record.third, 3);
    EXPECT_EQ(record.used, c.used) << c.name;
    EXPECT_EQ(AreaTexts(record), c.stored) << c.name;
    for (size_t i = record.used; i < kBinLogTextAreaSize; ++i) {
      ASSERT_EQ(record.text[i], 0) << c.name << " byte " << i;
    }
  }
}

TEST_F(BinLogRecordTest, NullTextGroupIsFiveEmptyTexts) {
  BinLogEventRecord record;
  BinLogMakeEvent(&record, 0, 0, 0, nullptr);
  EXPECT_EQ(record.used, 5);
}

}  // namespace
