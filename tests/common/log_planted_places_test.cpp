// Places of ours that another user (uid 65534) took before they were closed: lock files
// planted in a log folder that was open to everyone (0777, 1777), a held MutexNoLog in a
// runtime folder open to everyone, and the per-user folders in /tmp and the temporary
// folder squatted for a user. None of them slows a line down, stops the rotation,
// switches logging off or fails a profile write, and nothing is followed through a
// link. Needs root: the other users are made by forked children.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/binlog.h"
#include "common/files.h"
#include "common/log.h"
#include "common/profile.h"
#include "tests/common/support/log_test_env.h"
#include "tests/common/support/other_user_holds.h"
#include "tests/support/outside_tool.h"
#include "tests/support/unused_user.h"

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr unsigned kOtherHoldsSeconds = 8;  // the lock goes with the holder

// The program's own name, which the log and the binary log are named after.
std::string ProgramName() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "orva";
  exe[n] = 0;
  std::string name = exe;
  return name.substr(name.rfind('/') + 1);
}

pid_t OtherUserHolds(const std::string& path, int kind) {
  return ::OtherUserHolds(path, kind, kOtherUser, kOtherHoldsSeconds);
}

void End(pid_t child) { OtherUserEnd(child); }

// Runs work in a forked child (its own binary log and log state) and gives its exit
// code; 99 when it did not end within 20 s.
int InChild(const std::function<int()>& work) {
  pid_t child = fork();
  if (child == 0) _exit(work());
  return ChildEndsWithin(child, 20) ? 0 : 99;
}

// The lines of the log at path that carry message.
int CountLines(const std::string& path, const std::string& message) {
  int count = 0;
  for (const std::string& line : SplitLogLines(ReadFileBytes(path))) count += IsLogLine(line, message);
  return count;
}

bool LogMentions(const std::string& path, const std::string& text) {
  return ReadFileBytes(path).find(text) != std::string::npos;
}

class LogPlantedPlacesTest : public LogFixture {};

}  // namespace

TEST_F(LogPlantedPlacesTest, LockFilesPlantedInALogFolderOpenBeforeNeitherSlowNorStopTheLogs) {
  ORVA_NEED(geteuid() == 0, "only root can act as another user (uid 65534)");
  const std::string target = env_.root() + "/target";  // where the planted links lead
  struct Plant {
    const char* name;
    std::function<void(const std::string& at)> make;  // as the other user's
    bool held;                                         // and held by them
  };
  const Plant plants[] = {
      {"a 0666 file",
       [](const std::string& at) {
         WriteFileBytes(at, "");
         ASSERT_EQ(chmod(at.c_str(), 0666), 0);
       },
       true},
      {"a link", [&](const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0); }, false},
      {"a FIFO",
       [](const std::string& at) {
         ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
         ASSERT_EQ(chmod(at.c_str(), 0666), 0);
       },
       true},
      {"a folder with a file in it",
       [](const std::string& at) {
         ASSERT_EQ(mkdir(at.c_str(), 0777), 0);
         WriteFileBytes(at + "/theirs", "");
         ASSERT_EQ(lchown((at + "/theirs").c_str(), kOtherUser, kOtherUser), 0);
       },
       true},
  };
  chmod(env_.root().c_str(), 0755);
  const std::string program = ProgramName();
  int n = 0;
  for (mode_t folderMode : {0777, 01777}) {
    for (const Plant& p : plants) {
      SCOPED_TRACE(std::string(p.name) + (folderMode == 0777 ? " in a 0777 folder" : " in a 1777 folder"));
      const std::string base = env_.root() + "/case" + std::to_string(++n) + "/";
      EnvSetting appData("ORVA_COMMON_APPDATA", base.c_str());
      const std::string folder = base + "log";
      ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      ASSERT_EQ(chmod(folder.c_str(), folderMode), 0);
      const std::string log = folder + "/" + program + ".log";
      const std::string binlog = folder + "/" + program + ".binlog";
      WriteFileBytes(log, std::string(1100, 'x') + "\r\n");  // over the limit below
      ASSERT_EQ(ProfileSetInt("main", "maxlogfilesize", 1000), 1);
      std::vector<pid_t> holders;
      for (const std::string& guarded : {log, binlog}) {
        const std::string at = guarded + ".lock";
        p.make(at);
        ASSERT_EQ(lchown(at.c_str(), kOtherUser, kOtherUser), 0);
        if (p.held) {
          holders.push_back(OtherUserHolds(at, LOCK_EX));
          ASSERT_GT(holders.back(), 0);
        }
      }
      int code = InChild([] {
        auto start = std::chrono::steady_clock::now();
        LogResetForTest();
        for (int i = 0; i < 5; ++i) LogPrintf("line %d", i);
        BinLogIntRecord record = {};
        record.header.length = kBinLogIntSize;
        record.value = 7;
        BinLogWrite(&record.header);
        BinLogFlush();
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return took < 1.0 ? 0 : 1;
      });
      for (pid_t holder : holders) End(holder);
      EXPECT_EQ(code, 0) << "1: the lines and the flush took a second or more";
      for (int i = 0; i < 5; ++i) EXPECT_EQ(CountLines(log, "line " + std::to_string(i)), 1) << i;
      EXPECT_EQ(CommandOutput("ls '" + log + "'.*.zip 2>/dev/null | wc -l"), "1\n") << "rotated";
      EXPECT_EQ(ReadFileBytes(binlog).size(), static_cast<size_t>(kBinLogIntSize));
      struct stat st;
      EXPECT_NE(lstat(target.c_str(), &st), 0) << "made through the link";
    }
  }
}

TEST_F(LogPlantedPlacesTest, HeldMutexNoLogInARuntimeFolderOpenToEveryoneDoesNotSilenceTheLog) {
  ORVA_NEED(geteuid() == 0, "only root can act as another user (uid 65534)");
  const std::string runtime = env_.root() + "/shared-run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0755), 0);
  ASSERT_EQ(chmod(runtime.c_str(), 01777), 0);
  chmod(env_.root().c_str(), 0755);
  EnvSetting run("ORVA_RUNTIME_DIR", runtime.c_str());
  const std::string mutex = runtime + "/MutexNoLog";
  WriteFileBytes(mutex, "");
  ASSERT_EQ(chmod(mutex.c_str(), 0666), 0);
  ASSERT_EQ(chown(mutex.c_str(), kOtherUser, kOtherUser), 0);
  pid_t holder = OtherUserHolds(mutex, LOCK_SH);
  ASSERT_GT(holder, 0);
  LogResetForTest();
  for (int i = 0; i < 5; ++i) LogPrintf("line %d", i);
  End(holder);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(CountLines(LogPath(), "line " + std::to_string(i)), 1) << i;
  EXPECT_TRUE(LogMentions(LogPath(), runtime + " is taken")) << ReadFileBytes(LogPath());
  ASSERT_EQ(ProfileSetInt("main", "written", 3), 1);
  EXPECT_EQ(ProfileGetInt("main", "written"), 3);
}

// A user of the test's own (an unused uid) whose /tmp/orva-<uid> and
// <TMPDIR>/orva-<uid> another user made first: its profile writes and temporary files
// work, and its log names the taken places.
TEST_F(LogPlantedPlacesTest, SquattedPerUserFoldersGiveWayToFallbacks) {
  ORVA_NEED(geteuid() == 0, "only root can act as another user");
  const uid_t user = TestUnusedUid();
  ASSERT_NE(user, 0u);
  const std::string tmpPerUser = "/tmp/orva-" + std::to_string(user);
  const std::string shared = env_.root() + "/shared-tmp";
  const std::string home = env_.root() + "/home";
  const std::string elsewhere = env_.root() + "/elsewhere";
  struct Squat {
    const char* name;
    std::function<void(const std::string& at)> make;
  };
  const Squat squats[] = {
      {"a file", [](const std::string& at) { WriteFileBytes(at, ""); }},
      {"a folder", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0777), 0); }},
      {"a link", [&](const std::string& at) { ASSERT_EQ(symlink(elsewhere.c_str(), at.c_str()), 0); }},
  };
  auto clear = [&] {
    CommandOutput("rm -rf '" + tmpPerUser + "' '" + tmpPerUser + "-1' '" + shared + "' '" + home + "' '" + elsewhere +
                  "'");
  };
  for (const Squat& s : squats) {
    SCOPED_TRACE(s.name);
    clear();
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), user, user), 0);
    for (const std::string& at : {tmpPerUser, shared + "/orva-" + std::to_string(user)}) {
      s.make(at);
      ASSERT_EQ(lchown(at.c_str(), kOtherUser, kOtherUser), 0);
    }
    chmod(env_.root().c_str(), 0755);
    int code = InChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) return 2;
      setenv("HOME", home.c_str(), 1);
      setenv("TMPDIR", shared.c_str(), 1);
      for (const char* name : {"ORVA_COMMON_APPDATA", "XDG_DATA_HOME"}) setenv(name, home.c_str(), 1);
      for (const char* name : {"ORVA_RUNTIME_DIR", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"}) unsetenv(name);
      LogResetForTest();
      ProfileResetForTest();
      if (ProfileSetInt("tts", "pcm_record", 1) != 1 || ProfileGetInt("tts", "pcm_record") != 1) return 3;
      char temp[PATH_MAX];
      FILE* file = FileCreateTemp(temp, sizeof temp, "pcm");
      if (!file) return 4;
      fclose(file);
      unlink(temp);
      LogPrintf("done");
      char log[PATH_MAX];
      LogFilePath(log, sizeof log, nullptr);
      const std::string text = ReadFileBytes(log);
      if (text.find(tmpPerUser + " is taken") == std::string::npos) return 5;
      if (text.find(shared + "/orva-" + std::to_string(user) + " is taken") == std::string::npos) return 6;
      return 0;
    });
    EXPECT_EQ(code, 0);
    struct stat st;
    EXPECT_NE(lstat(elsewhere.c_str(), &st), 0) << "made through the link";
  }
  clear();
}
