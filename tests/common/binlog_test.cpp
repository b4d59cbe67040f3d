// The binary log end to end: the folder and file name, the bytes of each record kind
// as they reach the file, refused records, and the writer thread writing on its own.
// The log's path is fixed by the first record of the process, so one temporary
// common application-data folder serves the whole program.
#include <gtest/gtest.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/binlog.h"
#include "platform/clock.h"
#include "tests/common/support/temp_folder.h"

namespace {

TempFolder* gAppData = nullptr;

class BinLogEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gAppData = new TempFolder();
    setenv("ORVA_COMMON_APPDATA", gAppData->Path().c_str(), 1);
  }
  void TearDown() override { delete gAppData; }
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BinLogEnvironment);

std::string LogFile() {
  char path[4096];
  BinLogFilePath(path, sizeof path, nullptr);
  return path;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

uint64_t StampOf(const std::string& bytes, size_t at) {
  uint64_t ms = 0;
  for (int i = 5; i >= 0; --i) ms = ms << 8 | static_cast<uint8_t>(bytes[at + i]);
  return ms;
}

// Bytes appended to the file by the next flush.
std::string FlushedBytes() {
  size_t before = ReadFileBytes(LogFile()).size();
  BinLogFlush();
  return ReadFileBytes(LogFile()).substr(before);
}

// Runs first in this program: nothing has been written yet.
TEST(BinLog, FirstRecordMakesTheFolderAndTheFlushMakesTheFile) {
  std::string folder = gAppData->Path() + "/log/";
  ASSERT_FALSE(Exists(folder));
  EXPECT_EQ(LogFile(), folder + "t_common_binlog_test.binlog");
  ASSERT_TRUE(Exists(folder));  // the folder is made by asking for it

  uint64_t before = BinLogLocalMs();
  BinLogInt(1);
  uint64_t after = BinLogLocalMs();
  EXPECT_FALSE(Exists(LogFile()));  // the writer thread waits 100 ms before its first round
  std::string bytes = FlushedBytes();
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(6), std::string("\x0C\x00\x01\x00\x00\x00", 6));
  EXPECT_GE(StampOf(bytes, 0), before);
  EXPECT_LE(StampOf(bytes, 0), after);
}

TEST(BinLog, FolderAndNamedPath) {
  char out[4096];
  std::string folder = gAppData->Path() + "/log/";
  EXPECT_EQ(BinLogFolder(out, sizeof out), folder.size());
  EXPECT_EQ(std::string(out), folder);
  EXPECT_EQ(BinLogFolder(nullptr, 0), folder.size());
  EXPECT_EQ(BinLogFilePath(out, sizeof out, "other.bin"), folder.size() + 9);
  EXPECT_EQ(std::string(out), folder + "other.bin");
  char small[8];
  EXPECT_EQ(BinLogFilePath(small, sizeof small, "x"), folder.size() + 1);
  EXPECT_EQ(strlen(small), 7u);
}

TEST(BinLog, EventRecordReachesTheFileWhole) {
  const char* texts[5] = {"a", nullptr, "", "bc", nullptr};
  BinLogEvent(7, -2, 0x01020304, texts);
  std::string bytes = FlushedBytes();
  ASSERT_EQ(bytes.size(), 534u);
  EXPECT_EQ(bytes.substr(6, 16), std::string("\x16\x02\x07\x00\x00\x00\xFE\xFF\xFF\xFF\x04\x03\x02\x01\x08\x00", 16));
  EXPECT_EQ(bytes.substr(22, 8), std::string("a\0\0\0bc\0\0", 8));
  EXPECT_EQ(bytes.substr(30), std::string(504, '\0'));
}

TEST(BinLog, RecordsShorterThanTheirHeaderAreRefused) {
  struct Case {
    uint16_t length;
    size_t written;
  } cases[] = {{0, 0}, {7, 0}, {8, 8}, {10, 10}};
  for (const Case& c : cases) {
    uint8_t record[16];
    memset(record, 0xAB, sizeof record);
    memcpy(record + 6, &c.length, 2);
    BinLogWrite(reinterpret_cast<BinLogRecord*>(record));
    std::string bytes = FlushedBytes();
    ASSERT_EQ(bytes.size(), c.written) << c.length;
    if (c.written == 0) {
      EXPECT_EQ(record[0], 0xAB) << "a refused record is not stamped";
      continue;
    }
    EXPECT_EQ(bytes.substr(8), std::string(c.written - 8, '\xAB')) << c.length;
  }
  BinLogWrite(nullptr);
  EXPECT_EQ(FlushedBytes(), "");
}

TEST(BinLog, RecordsKeepTheirOrderAndTimesFollowTheClock) {
  BinLogInt(10);
  PlatformSleepMs(5);
  BinLogInt(11);
  std::string bytes = FlushedBytes();
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(bytes[8], 10);
  EXPECT_EQ(bytes[20], 11);
  uint64_t gap = StampOf(bytes, 12) - StampOf(bytes, 0);
  EXPECT_GE(gap, 5u);
  EXPECT_LT(gap, 5000u);
}

TEST(BinLog, WriterThreadWritesWithoutAFlush) {
  size_t before = ReadFileBytes(LogFile()).size();
  BinLogInt(42);
  for (int i = 0; i < 500 && ReadFileBytes(LogFile()).size() == before; ++i) PlatformSleepMs(20);
  std::string bytes = ReadFileBytes(LogFile()).substr(before);
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes[8], 42);
}

TEST(BinLog, UnwritableFileKeepsTheRecordsQueued) {
  std::string path = LogFile();
  std::string saved = ReadFileBytes(path);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);  // a folder where the file should be
  BinLogInt(5);
  BinLogFlush();
  ASSERT_EQ(rmdir(path.c_str()), 0);
  BinLogFlush();
  std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes[8], 5);
}

// A record that the file size limit (or a full disk) cuts is taken back whole, so the
// records behind it stay readable; the records before it stay.
TEST(BinLog, CutRecordIsTakenBack) {
  BinLogFlush();
  const std::string path = LogFile();
  const size_t before = ReadFileBytes(path).size();
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = before + 12 + 100;  // the integer record fits, the event record does not
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  BinLogInt(7);
  const char* texts[5] = {"a", "b", "c", "d", "e"};
  BinLogEvent(1, 2, 3, texts);
  BinLogFlush();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadFileBytes(path).size(), before + 12);
  BinLogInt(8);
  BinLogFlush();
  std::string bytes = ReadFileBytes(path).substr(before);
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(bytes[8], 7);
  EXPECT_EQ(bytes[12 + 6], 12);
  EXPECT_EQ(bytes[12 + 8], 8);
}

}  // namespace
