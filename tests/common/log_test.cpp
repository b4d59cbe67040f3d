// The text log: raw bytes of its lines, the folders of each mode, switching it off,
// rotation into zip archives (read back by python3's zipfile), reports of write
// failures to the event log, and the time-out of its own lock.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "common/log.h"
#include "common/profile.h"
#include "platform/clock.h"
#include "tests/common/support/log_capture.h"
#include "tests/common/support/log_test_env.h"
#include "tests/support/outside_tool.h"

namespace {

class LogTest : public LogFixture {};

void WriteBytes(const std::string& path, size_t count) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string chunk(count, 'x');
  fwrite(chunk.data(), 1, chunk.size(), f);
  fclose(f);
}

// The local "yyyy_mm_dd_hh_mm" of the clock now, as the archive name carries it.
std::string ArchiveStamp() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%Y_%m_%d_%H_%M", &local);
  return buf;
}

}  // namespace

TEST_F(LogTest, LineBytes) {
  struct Case {
    const char* name;
    std::string message;   // handed to LogPrintf through "%s"
    std::string written;   // what the line must carry
  };
  const std::string a219(219, 'a');
  const Case cases[] = {
      {"222 bytes whole", std::string(222, 'a'), std::string(222, 'a')},
      {"223 bytes whole", std::string(223, 'b'), std::string(223, 'b')},
      {"224 bytes cut", a219 + "bcdef", a219 + " ..."},
      {"long cut", a219 + std::string(500, 'z'), a219 + " ..."},
      {"tab CR LF", "a\tb\rc\nd", "a b c d"},
      {"all control bytes", "\x01\x02\x1b\x1f|", "    |"},
      {"Latin-1 passes", "M\xE4rz \xFC\xDF \x7F\x80\xFF", "M\xE4rz \xFC\xDF \x7F\x80\xFF"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) LogPrintf("%s", c.message.c_str());
  LogPrintf("%d-%s-%05.1f", 42, "x", 2.5);

  std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
  ASSERT_EQ(lines.size(), sizeof cases / sizeof cases[0] + 1);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_TRUE(IsLogLine(lines[i], cases[i].written)) << cases[i].name << ": " << lines[i];
    EXPECT_LE(lines[i].size() + 2, 247u);
  }
  EXPECT_TRUE(IsLogLine(lines.back(), "42-x-002.5")) << lines.back();
}

TEST_F(LogTest, StampIsLocalTime) {
  const int64_t when = 1706706305;  // 31.01.2024 13:05:05 UTC
  PlatformUseVirtualClock(when, 0);
  LogPrintf("stamped");
  PlatformUseRealClock();
  time_t t = static_cast<time_t>(when);
  struct tm local;
  localtime_r(&t, &local);
  char stamp[64];
  strftime(stamp, sizeof stamp, "[%d.%m.%Y %H:%M:%S] stamped\r\n", &local);
  EXPECT_EQ(ReadFileBytes(LogPath()), stamp);
}

TEST_F(LogTest, FoldersByMode) {
  char program[260];
  ASSERT_EQ(ModuleFileName(nullptr, program, sizeof program), 1);
  std::string logName = std::string(program) + ".log";
  char programFolder[260];
  ASSERT_EQ(ModuleFolder(nullptr, programFolder, sizeof programFolder), 1);
  struct Case {
    int mode;
    std::string folder;
    bool created;
  } cases[] = {
      {LogModeCommonAppData, env_.root() + "/common/log/", true},
      {LogModeUserAppData, env_.root() + "/userdata/TELMORA/log/", true},
      {LogModeModuleFolder, programFolder, false},
  };
  for (const Case& c : cases) {
    LogSetMode(c.mode);
    char folder[260];
    EXPECT_EQ(LogFolder(folder, sizeof folder), c.folder.size());
    EXPECT_EQ(folder, c.folder);
    if (c.created) {
      struct stat st;
      EXPECT_EQ(stat(c.folder.c_str(), &st), 0) << c.folder;
    }
    char path[260];
    EXPECT_EQ(LogFilePath(path, sizeof path, nullptr), 1);
    EXPECT_EQ(path, c.folder + logName);
    EXPECT_EQ(LogFilePath(path, sizeof path, "other.txt"), 1);
    EXPECT_EQ(path, c.folder + "other.txt");
  }
  // Without a buffer the folder is only made sure of.
  LogSetMode(LogModeCommonAppData);
  EXPECT_EQ(LogFolder(nullptr, 0), cases[0].folder.size());
}

TEST_F(LogTest, UserModeWritesIntoTheUsersFolder) {
  LogSetMode(LogModeUserAppData);
  LogPrintf("mine");
  char program[260];
  ModuleFileName(nullptr, program, sizeof program);
  std::string path = env_.root() + "/userdata/TELMORA/log/" + program + ".log";
  EXPECT_TRUE(IsLogLine(ReadFileBytes(path).substr(0, 26), "mine")) << ReadFileBytes(path);
}

TEST_F(LogTest, OffBeforeTheFirstLineLeavesNoTrace) {
  LogSetMode(LogModeOff);
  EXPECT_EQ(LogGetMode(), LogModeOff);
  LogPrintf("never");
  struct stat st;
  EXPECT_NE(stat((env_.root() + "/common/TELMORA").c_str(), &st), 0);
  // Switched on again, the next line sets up. This copy holds MutexNoLog itself, so
  // it finds the switch and goes off again, as every copy does while the switch lives.
  LogSetMode(LogModeCommonAppData);
  LogPrintf("still never");
  EXPECT_EQ(LogGetMode(), LogModeOff);
  EXPECT_EQ(ReadFileBytes(LogPath()), "");
}

TEST_F(LogTest, RotationBySize) {
  ORVA_NEED_TOOL("python3");  // reads the rotation archive
  struct Case {
    const char* name;
    const char* limit;   // maxlogfilesize, null: key absent
    size_t size;         // bytes in the log before the first line
    bool rotated;
  } cases[] = {
      {"exactly the limit stays", "1000", 1000, false},
      {"one byte more rotates", "1000", 1001, true},
      {"negative never rotates", "-1", 5000000, false},
      {"absent key: 2 MiB stays", nullptr, 2097152, false},
      {"absent key: 2 MiB + 1 rotates", nullptr, 2097153, true},
      {"not a number counts as 0", "lots", 2097153, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogTestEnv env;  // a fresh folder per case: at most one archive per minute
    ProfileResetForTest();
    LogResetForTest();
    ASSERT_EQ(ProfileSetString("main", "maxlogfilesize", c.limit), 1);
    ASSERT_EQ(std::string(ProfileGetFileName()).rfind(env.root(), 0), 0u) << ProfileGetFileName();
    char folder[260];
    LogFolder(folder, sizeof folder);
    std::string path = LogPath();
    WriteBytes(path, c.size);
    std::string archive = path + "." + ArchiveStamp() + ".zip";

    LogPrintf("first line");
    std::string text = ReadFileBytes(path);
    struct stat st;
    if (c.rotated) {
      ASSERT_EQ(stat(archive.c_str(), &st), 0) << archive;
      EXPECT_EQ(st.st_mode & 0777, 0600u);  // the old log is for this user's eyes only
      ASSERT_GE(text.size(), 22u);
      // The new log starts with the first line; a complaint about the limit may
      // come before it, written before the move.
      EXPECT_TRUE(IsLogLine(SplitLogLines(text).back(), "first line")) << text;
      std::string listing = CommandOutput("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                "[print(i.filename, i.file_size, i.compress_type) for i in z.infolist()]; "
                                "print(z.testzip())\" '" + archive + "'");
      char program[260];
      ModuleFileName(nullptr, program, sizeof program);
      // One entry under the log's base name, deflated (8), intact (testzip None), holding
      // the old log (and, for a bad limit, the complaint written before the move).
      EXPECT_EQ(listing.substr(0, listing.find(' ')), std::string(program) + ".log") << listing;
      EXPECT_NE(listing.find(" 8\nNone\n"), std::string::npos) << listing;
      size_t entrySize = std::stoul(listing.substr(listing.find(' ') + 1));
      EXPECT_GE(entrySize, c.size);
      EXPECT_EQ(entrySize == c.size, std::string(c.limit ? c.limit : "") != "lots") << entrySize;
    } else {
      EXPECT_NE(stat(archive.c_str(), &st), 0);
      EXPECT_EQ(text.substr(0, c.size), std::string(c.size, 'x'));
      EXPECT_TRUE(IsLogLine(SplitLogLines(text.substr(c.size)).back(), "first line"));
    }
    // The key stands in the profile afterwards (added empty when it was missing).
    EXPECT_NE(ReadFileBytes(ProfileGetFileName()).find("maxlogfilesize="), std::string::npos);
    LogResetForTest();
    ProfileResetForTest();
  }
}

TEST_F(LogTest, NotANumberLimitIsComplainedAboutInsideTheArchive) {
  ORVA_NEED_TOOL("python3");  // reads the rotation archive
  ASSERT_EQ(ProfileSetString("main", "maxlogfilesize", "lots"), 1);
  std::string path = LogPath();
  LogFolder(nullptr, 0);
  WriteBytes(path, 2097153);
  LogPrintf("after");
  std::string archive = path + "." + ArchiveStamp() + ".zip";
  std::string tail = CommandOutput("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                         "d=z.read(z.namelist()[0]); sys.stdout.write(d[2097153:].decode('latin-1'))\" '" +
                         archive + "'");
  EXPECT_TRUE(IsLogLine(SplitLogLines(tail).at(0), "error: config: main.maxlogfilesize is not a number")) << tail;
  EXPECT_TRUE(IsLogLine(ReadFileBytes(path).substr(0, 27), "after")) << ReadFileBytes(path);
}

TEST_F(LogTest, ASecondStartInTheSameMinuteDoesNotRotate) {
  ASSERT_EQ(ProfileSetInt("main", "maxlogfilesize", 100), 1);
  std::string path = LogPath();
  LogFolder(nullptr, 0);
  WriteBytes(path, 500);
  LogPrintf("one");
  std::string archive = path + "." + ArchiveStamp() + ".zip";
  std::string first = ReadFileBytes(archive);
  ASSERT_FALSE(first.empty());
  // A second process (here: this copy started over) finds the archive of this minute.
  WriteBytes(path, 500);
  LogResetForTest();
  LogPrintf("two");
  EXPECT_EQ(ReadFileBytes(archive), first);
  EXPECT_EQ(ReadFileBytes(path).size(), 500u + 22 + 3 + 2);
}

TEST_F(LogTest, RotateRefusesTheDirectCallsItShould) {
  EXPECT_EQ(LogRotate(nullptr), 0);
  EXPECT_EQ(LogRotate(""), 0);
  EXPECT_EQ(LogRotate((env_.root() + "/missing.log").c_str()), 0);  // counts as 0 bytes
}

TEST_F(LogTest, WriteErrorsReachTheEventLogOncePerCode) {
  std::string events = env_.root() + "/events.txt";
  setenv("ORVA_EVENTLOG_FILE", events.c_str(), 1);
  auto count = [&] {  // one event per line
    std::string text = ReadFileBytes(events);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  // Direct calls: a repeated code is reported once, another code again, then the first.
  LogReportWriteError(5);
  LogReportWriteError(5);
  EXPECT_EQ(count(), 1u);
  LogReportWriteError(32);
  LogReportWriteError(5);
  EXPECT_EQ(count(), 3u);
  std::string text = ReadFileBytes(events);
  EXPECT_NE(text.find("Error"), std::string::npos) << text;
  EXPECT_NE(text.find("(32) "), std::string::npos) << text;
  unsetenv("ORVA_EVENTLOG_FILE");
}

TEST_F(LogTest, ALogThatCannotBeOpenedIsReportedAndStillEchoed) {
  std::string events = env_.root() + "/events.txt";
  setenv("ORVA_EVENTLOG_FILE", events.c_str(), 1);
  LogFolder(nullptr, 0);
  ASSERT_EQ(mkdir(LogPath().c_str(), 0700), 0);  // a folder where the file should be
  {
    LogCapture console;
    LogPrintf("lost one");
    LogPrintf("lost two");
    EXPECT_TRUE(console.Contains("lost one"));
    EXPECT_TRUE(console.Contains("lost two"));
  }
  std::string text = ReadFileBytes(events);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find(LogPath()), std::string::npos) << text;
  EXPECT_NE(text.find("(5) Access is denied."), std::string::npos) << text;
  unsetenv("ORVA_EVENTLOG_FILE");
}

TEST_F(LogTest, ALinkPlantedAtTheLogIsNotWrittenThrough) {
  std::string events = env_.root() + "/events.txt";
  setenv("ORVA_EVENTLOG_FILE", events.c_str(), 1);
  std::string victim = env_.root() + "/victim.txt";
  WriteBytes(victim, 5);
  LogFolder(nullptr, 0);
  ASSERT_EQ(symlink(victim.c_str(), LogPath().c_str()), 0);
  {
    LogCapture console;
    LogPrintf("not into the victim");
    EXPECT_TRUE(console.Contains("not into the victim"));
  }
  EXPECT_EQ(ReadFileBytes(victim), "xxxxx");
  EXPECT_NE(ReadFileBytes(events).find(LogPath()), std::string::npos);
  unsetenv("ORVA_EVENTLOG_FILE");
}

TEST_F(LogTest, TimeOutOnTheLogLockReturnsAndNamesTheHolder) {
  LogPrintf("set up");
  LogSetLockTimeoutForTest(300);
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    LockEnter(LogLockForTest(), 0, "holder.cpp", 77);
    held = true;
    while (!release) std::this_thread::yield();
    LockLeave(LogLockForTest(), "holder.cpp", 78);
  });
  while (!held) std::this_thread::yield();
  LogPrintf("dropped");
  release = true;
  holder.join();
  LogPrintf("after");
  std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(IsLogLine(lines[1], "warning: forced to wait more than 0 seconds in module .\\log, l.280")) << lines[1];
  EXPECT_TRUE(IsLogLine(lines[2], "warning: mutex was acquired in module holder.cpp, l.77, 0 seconds ago") ||
              IsLogLine(lines[2], "warning: mutex was acquired in module holder.cpp, l.77, 1 seconds ago"))
      << lines[2];
  EXPECT_TRUE(IsLogLine(lines[3], "after"));
}

// A line that the file size limit cuts in two is taken back: the file ends after the
// line before it, the next line starts on its own, and the failure reaches the event
// log. The child process lowers its own limit.
TEST_F(LogTest, ALineCutByTheFileSizeLimitIsTakenBack) {
  std::string events = env_.root() + "/events.txt";
  setenv("ORVA_EVENTLOG_FILE", events.c_str(), 1);
  for (int deferred : {0, 1}) {
    SCOPED_TRACE(deferred ? "deferred" : "direct");
    unlink(LogPath().c_str());
    unlink(events.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending us
      if (deferred) LogSetFlags(LogFlagDeferred);
      // A log longer than an event line, so that the limit leaves the event log room.
      for (int i = 0; i < 40; ++i) LogPrintf("before %s", std::string(100, 'b').c_str());
      LogFlushAll();
      struct stat st;
      struct rlimit limit;
      if (stat(LogPath().c_str(), &st) != 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
      struct rlimit low = limit;
      low.rlim_cur = static_cast<rlim_t>(st.st_size) + 20;  // inside the next line
      if (setrlimit(RLIMIT_FSIZE, &low) != 0) _exit(3);
      LogPrintf("torn %s", std::string(100, 't').c_str());
      LogFlushAll();
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
      LogPrintf("after");
      LogFlushAll();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
    ASSERT_EQ(lines.size(), 41u) << ReadFileBytes(LogPath());
    EXPECT_TRUE(IsLogLine(lines[39], "before " + std::string(100, 'b'))) << lines[39];
    EXPECT_TRUE(IsLogLine(lines[40], "after")) << lines[40];
    std::string text = ReadFileBytes(events);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
  unsetenv("ORVA_EVENTLOG_FILE");
}
