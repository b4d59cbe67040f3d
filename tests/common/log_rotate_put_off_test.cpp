// A rotation that cannot have the log (another process of this user keeps it, as a
// stopped writer would) is put off, not waited for: the first line returns soon and is
// written, and a later line of the copy rotates once the log is free. Two processes
// that log to one file meanwhile lose no line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/log.h"
#include "common/owner_lock.h"
#include "common/profile.h"
#include "platform/own_place.h"
#include "tests/common/support/log_test_env.h"
#include "tests/support/outside_tool.h"

namespace {

class LogRotatePutOffTest : public LogFixture {};

}  // namespace

TEST_F(LogRotatePutOffTest, HeldLogIsRotatedByALaterLine) {
  ORVA_NEED_TOOL("python3");  // reads the rotation archive
  ASSERT_EQ(ProfileSetInt("main", "maxlogfilesize", 1), 1);
  LogPrintf("old");
  LogResetForTest();  // the next line sets the copy up again and rotates
  // Another writer of this user holds the log (its lock file) and does not let go.
  int holder = OwnPlaceOpenLock(LogPath().c_str());
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_SH), 0);
  auto start = std::chrono::steady_clock::now();
  LogPrintf("first");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 5.0);
  EXPECT_EQ(CommandOutput("ls '" + LogPath() + "'.*.zip 2>/dev/null | wc -l"), "0\n");  // put off
  close(holder);

  // Tried again by a line at least a second later.
  for (int i = 0; i < 40 && CommandOutput("ls '" + LogPath() + "'.*.zip 2>/dev/null | wc -l") == "0\n"; ++i) {
    usleep(100000);
    LogPrintf("later %d", i);
  }
  EXPECT_EQ(CommandOutput("ls '" + LogPath() + "'.*.zip 2>/dev/null | wc -l"), "1\n");
  std::vector<std::string> lines = ArchivedAndLoggedLines(LogPath());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(IsLogLine(lines[0], "old"));
  EXPECT_TRUE(IsLogLine(lines[1], "first"));
  EXPECT_TRUE(IsLogLine(lines[2], "later 0"));
}
