// The deferred queue is bounded: a flood of lines, faster than the writer thread writes
// them, never queues more than kLogQueueMaxLines (the line that finds the queue full
// writes the queue out itself), and every line reaches the log in its order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "common/log.h"
#include "tests/common/support/log_test_env.h"

namespace {

class LogQueueTest : public LogFixture {};

constexpr size_t kFloodLines = 3 * kLogQueueMaxLines;

}  // namespace

TEST_F(LogQueueTest, FloodStaysWithinTheBoundInItsOrder) {
  LogSetFlags(LogFlagDeferred);
  size_t most = 0;
  for (size_t i = 0; i < kFloodLines; ++i) {
    LogPrintf("flood %zu", i);
    most = std::max(most, LogQueuedLinesForTest());
  }
  EXPECT_LE(most, kLogQueueMaxLines);
  LogFlushAll();
  const std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
  ASSERT_EQ(lines.size(), kFloodLines);
  for (size_t i = 0; i < kFloodLines; ++i) {
    ASSERT_TRUE(IsLogLine(lines[i], "flood " + std::to_string(i))) << lines[i];
  }
  // The writer thread, which keeps running, ends its round (it may have been writing
  // with the flood) and looks at the queue again, under the log lock, before the
  // fixture sets the log back.
  usleep(3 * 100 * 1000);
  EXPECT_EQ(LogQueuedLinesForTest(), 0u);
}
