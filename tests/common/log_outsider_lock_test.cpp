// Another user who can read the log, the binary log or the profile (they are 0644 in
// 0755 folders) and flocks what it can open there must not hold up the owner: the
// owner's log line (also the first line of a copy that rotates), the binary log's flush
// and the profile write each return at once, and what they wrote is there. Needs root:
// the other user is uid 65534 in a forked child, which lets go after 8 s at the latest.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "common/binlog.h"
#include "common/log.h"
#include "common/profile.h"
#include "tests/common/support/log_test_env.h"
#include "tests/common/support/other_user_holds.h"
#include "tests/support/outside_tool.h"

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr unsigned kOtherHoldsSeconds = 8;  // the lock goes with the holder
constexpr double kBoundSeconds = 5;

class LogOutsiderLockTest : public LogFixture {
 protected:
  // Lets the other user reach path: every folder from the test's root down to it (and
  // path itself when it is a folder) 0755.
  void OpenWayTo(const std::string& path) {
    std::filesystem::path folder = path;
    if (!std::filesystem::is_directory(folder)) folder = folder.parent_path();
    const std::filesystem::path root = env_.root();
    for (; folder.string().size() >= root.string().size(); folder = folder.parent_path()) {
      chmod(folder.c_str(), 0755);
      if (folder == root) break;
    }
  }

  // A child as the other user holds an flock of kind on path (OtherUserHolds), after the
  // way to it was opened. The pid, or -1 when it could not take the lock.
  pid_t OtherUserHolds(const std::string& path, int kind) {
    OpenWayTo(path);
    return ::OtherUserHolds(path, kind, kOtherUser, kOtherHoldsSeconds);
  }

  static void End(pid_t child) { OtherUserEnd(child); }

  // Seconds that work took.
  static double Timed(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // The profile file that this test's writes go to.
  std::string ProfileFile() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(env_.root())) {
      if (entry.path().extension() == ".zrp") return entry.path().string();
    }
    return "";
  }
};

}  // namespace

TEST_F(LogOutsiderLockTest, TextLogLinesAndRotationDoNotWaitForAnotherUser) {
  ORVA_NEED(geteuid() == 0, "only root can act as another user (uid 65534)");
  struct Case {
    const char* name;
    int kind;         // the other user's flock on the log
    bool rotates;     // the line is a copy's first, with the log due for rotation
  };
  const Case cases[] = {
      {"exclusive lock, a line", LOCK_EX, false},
      {"shared lock, the first line rotates", LOCK_SH, true},
      {"exclusive lock, the first line rotates", LOCK_EX, true},
  };
  for (const Case& c : cases) {
    LogResetForTest();
    ProfileSetInt("main", "maxlogfilesize", c.rotates ? 1 : 0);
    LogPrintf("before %s", c.name);
    if (c.rotates) LogResetForTest();  // the next line sets the copy up again
    pid_t other = OtherUserHolds(LogPath(), c.kind);
    ASSERT_GT(other, 0) << c.name;
    double took = Timed([&] { LogPrintf("while held: %s", c.name); });
    End(other);
    EXPECT_LT(took, kBoundSeconds) << c.name;
    std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_TRUE(IsLogLine(lines.back(), std::string("while held: ") + c.name)) << c.name;
  }
}

TEST_F(LogOutsiderLockTest, BinaryLogFlushDoesNotWaitForAnotherUser) {
  ORVA_NEED(geteuid() == 0, "only root can act as another user (uid 65534)");
  BinLogIntRecord record = {};
  record.header.length = kBinLogIntSize;
  record.value = 1;
  BinLogWrite(&record.header);
  BinLogFlush();
  char path[4096];
  BinLogFilePath(path, sizeof path, nullptr);
  ASSERT_EQ(ReadFileBytes(path).size(), static_cast<size_t>(kBinLogIntSize));
  for (int kind : {LOCK_EX, LOCK_SH}) {
    pid_t other = OtherUserHolds(path, kind);
    ASSERT_GT(other, 0);
    record.value = 2;
    BinLogWrite(&record.header);
    double took = Timed([] { BinLogFlush(); });
    End(other);
    EXPECT_LT(took, kBoundSeconds) << kind;
  }
  EXPECT_EQ(ReadFileBytes(path).size(), static_cast<size_t>(3 * kBinLogIntSize));
}

TEST_F(LogOutsiderLockTest, ProfileWriteDoesNotWaitForAnotherUser) {
  ORVA_NEED(geteuid() == 0, "only root can act as another user (uid 65534)");
  ASSERT_EQ(ProfileSetInt("main", "first", 1), 1);
  const std::string profile = ProfileFile();
  ASSERT_FALSE(profile.empty());
  struct Case {
    const char* name;
    std::string held;
  };
  const Case cases[] = {
      {"the profile's folder", std::filesystem::path(profile).parent_path().string()},
      {"the profile", profile},
  };
  int value = 2;
  for (const Case& c : cases) {
    pid_t other = OtherUserHolds(c.held, LOCK_EX);
    ASSERT_GT(other, 0) << c.name;
    int written = 0;
    double took = Timed([&] { written = ProfileSetInt("main", "second", value); });
    End(other);
    EXPECT_LT(took, kBoundSeconds) << c.name;
    EXPECT_EQ(written, 1) << c.name;
    EXPECT_EQ(ProfileGetInt("main", "second"), value) << c.name;
    ++value;
  }
}

// A log folder that another user owns is not used, even one that only its owner may
// write to: that user could swap the log for a file of theirs. The next place is taken.
TEST_F(LogOutsiderLockTest, AnotherUsersLogFolderIsNotUsed) {
  ORVA_NEED(geteuid() == 0, "only root can give a folder to another user (uid 65534)");
  char base[4096];
  ASSERT_TRUE(AppDataFolder(base, sizeof base, AppDataModeCommon));
  const std::string theirs = std::string(base) + "log";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  struct Case {
    const char* name;
    std::function<std::string()> folder;
  };
  const Case cases[] = {
      {"text log", [] {
         char folder[4096];
         LogFolder(folder, sizeof folder);
         return std::string(folder);
       }},
      {"binary log", [] {
         char folder[4096];
         BinLogFolder(folder, sizeof folder);
         return std::string(folder);
       }},
  };
  for (const Case& c : cases) {
    std::string folder = c.folder();
    EXPECT_NE(folder.rfind(theirs, 0), 0u) << c.name << ": " << folder;
    EXPECT_FALSE(folder.empty()) << c.name;
  }
}
