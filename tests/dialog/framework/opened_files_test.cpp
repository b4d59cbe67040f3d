// Every file the system opens at a name others may reach (the text log, the binary
// log, veda.log, the event file, the cipher key file), with a FIFO (with and without a
// reader), a link to a victim file or a folder planted at that name: each is refused
// at once, nothing reaches the victim or the FIFO, and nothing hangs (an alarm ends
// the program should an open wait).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "common/binlog.h"
#include "common/cipher.h"
#include "common/event_report.h"
#include "common/log.h"
#include "common/profile.h"
#include "dialog/framework/veda_util.h"
#include "tests/common/support/log_test_env.h"

namespace {

constexpr unsigned kAlarmSeconds = 10;

// The folder variables of the whole program: the binary log and veda.log fix their
// paths at their first use in a process.
class FolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { env_ = new LogTestEnv; }
  void TearDown() override { delete env_; }
  static LogTestEnv* env_;
};
LogTestEnv* FolderEnvironment::env_ = nullptr;
const auto* const kFolderEnvironment = ::testing::AddGlobalTestEnvironment(new FolderEnvironment);

void HangingOpen(int) {
  const char text[] = "an open waited: a FIFO at an opened name hangs its writer\n";
  ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

// A key file the cipher accepts (mode 0600).
void WriteValidKeyFile(const std::string& path) {
  std::string text = "key=" + std::string(32, '1') + "\nstart=" + std::string(16, '2') + "\nsbox3=" +
                     std::string(2048, '3') + "\n";
  WriteFileBytes(path, text);
  chmod(path.c_str(), 0600);
}

struct Opened {
  const char* name;
  std::function<std::string()> path;   // the name the file is opened at
  std::function<int()> use;            // 1 when the file was taken (written to or read)
};

std::string LogPath() {
  char path[260];
  LogFilePath(path, sizeof path, nullptr);
  return path;
}

std::string BinLogPath() {
  char path[4096];
  BinLogFilePath(path, sizeof path, nullptr);
  return path;
}

std::string VedaLogPath() {
  char path[260];
  LogFilePath(path, sizeof path, "veda.log");
  return path;
}

std::string EventFilePath() { return FolderEnvironment::env_->root() + "/events/events.txt"; }
std::string KeyFilePath() { return FolderEnvironment::env_->root() + "/keys/orva.key"; }

const Opened kOpened[] = {
    {"text log", LogPath,
     [] {
       LogResetForTest();
       LogPrintf("a line");
       return 0;
     }},
    {"binary log", BinLogPath,
     [] {
       BinLogInt(1);
       BinLogFlush();
       return 0;
     }},
    {"veda.log", VedaLogPath,
     [] {
       VedaLogPrintf("a line");
       return 0;
     }},
    {"event file", EventFilePath, [] { return ReportEventMessage(1, 4, 0xC00203F5u, "an event"); }},
    {"key file", KeyFilePath,
     [] {
       CipherSettings settings;
       CipherSetSettings(nullptr);  // the secret routines read the key file again
       char secret[32];
       ProfileGetSecret("main", "secret", secret, sizeof secret);
       return CipherReadKeyFile(KeyFilePath().c_str(), &settings) | CipherSettingsReady();
     }},
};

enum Plant { kFifo, kFifoWithReader, kLinkToVictim, kFolder };
const char* const kPlantNames[] = {"FIFO", "FIFO with a reader", "link to a victim", "folder"};

TEST(OpenedFiles, SpecialFilesAtTheNamesAreRefusedAtOnce) {
  EnvSetting events("ORVA_EVENTLOG_FILE", EventFilePath().c_str());
  EnvSetting keys("ORVA_KEYFILE", KeyFilePath().c_str());
  mkdir(Folder(EventFilePath()).c_str(), 0700);
  mkdir(Folder(KeyFilePath()).c_str(), 0700);
  signal(SIGALRM, HangingOpen);
  for (const Opened& o : kOpened) {
    // The first use makes the folder (and fixes the path where the copy does that).
    LogFolder(nullptr, 0);
    BinLogFolder(nullptr, 0);
    const std::string path = o.path();
    ASSERT_FALSE(path.empty()) << o.name;
    for (Plant plant : {kFifo, kFifoWithReader, kLinkToVictim, kFolder}) {
      SCOPED_TRACE(std::string(o.name) + " " + kPlantNames[plant]);
      unlink(path.c_str());
      rmdir(path.c_str());
      const std::string victim = FolderEnvironment::env_->root() + "/victim";
      WriteValidKeyFile(victim);  // for the key file: a good key behind a link is still refused
      const std::string victimBytes = ReadFileBytes(victim);
      int reader = -1;
      switch (plant) {
        case kFifo:
          ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
          break;
        case kFifoWithReader:
          ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
          reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
          ASSERT_GE(reader, 0);
          break;
        case kLinkToVictim:
          ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
          break;
        case kFolder:
          ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
          break;
      }
      alarm(kAlarmSeconds);
      EXPECT_EQ(o.use(), 0);
      alarm(0);
      EXPECT_EQ(ReadFileBytes(victim), victimBytes);
      struct stat st;
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      switch (plant) {
        case kFifo:
          EXPECT_TRUE(S_ISFIFO(st.st_mode));
          break;
        case kFifoWithReader: {
          EXPECT_TRUE(S_ISFIFO(st.st_mode));
          char byte;
          EXPECT_LE(read(reader, &byte, 1), 0);  // nothing was written into it
          close(reader);
          break;
        }
        case kLinkToVictim:
          EXPECT_TRUE(S_ISLNK(st.st_mode));
          break;
        case kFolder:
          EXPECT_TRUE(S_ISDIR(st.st_mode));
          EXPECT_EQ(rmdir(path.c_str()), 0);  // still empty
          break;
      }
      unlink(path.c_str());
      unlink(victim.c_str());
    }
  }
  LogResetForTest();
}

// The log folder is open to its owner's writes only, also under a umask that would let
// anyone write, and one made that way before loses the others' write right.
TEST(OpenedFiles, LogFolderIsNotWritableByOthers) {
  const mode_t saved = umask(0);
  std::string folder = Folder(LogPath());
  rmdir(folder.c_str());
  LogFolder(nullptr, 0);
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  LogFolder(nullptr, 0);
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  umask(saved);
}

}  // namespace
