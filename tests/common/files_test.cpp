// Whole files, path parts, file times and the small helpers of the file module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/files.h"
#include "common/system.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "support/temp_folder.h"

namespace {
// A sparse file of the given size.
void MakeSparse(const std::string& path, off_t size) {
  // Mode 0600 and O_TRUNC give an empty file, so the size comes from ftruncate alone.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate grows the file without writing data, so sizes of 2 or 3 GiB take next to no disk
  // space where the file system supports holes.
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}
}  // namespace

TEST(FileExists, KindsOfPaths) {
  TempFolder tmp;
  WriteFileBytes(tmp.Sub("f"), "x");
  // The target is not created, so the link itself exists but following it leads nowhere. The row
  // for it expects 0: what counts is the target, not the link.
  ASSERT_EQ(symlink(tmp.Sub("nowhere").c_str(), tmp.Sub("dangling").c_str()), 0);
  struct Row {
    std::string path;
    int exists;
  } rows[] = {{tmp.Sub("f"), 1}, {tmp.Path(), 1}, {tmp.Sub("missing"), 0}, {tmp.Sub("dangling"), 0}};
  for (const Row& r : rows) EXPECT_EQ(FileExists(r.path.c_str()), r.exists) << r.path;
  EXPECT_EQ(FileExists(nullptr), 0);
}

TEST(FileGetSize, SizesAndRefusals) {
  TempFolder tmp;
  WriteFileBytes(tmp.Sub("five"), "12345");
  WriteFileBytes(tmp.Sub("empty"), "");
  // 3 GiB is 3221225472, beyond INT32_MAX (2147483647). The long long literal matters, as 3 << 30
  // would already overflow an int.
  MakeSparse(tmp.Sub("big"), (3ll << 30));
  // The largest size still expected back as it is, so the limit is tested from both sides.
  MakeSparse(tmp.Sub("edge"), INT32_MAX);
  EXPECT_EQ(FileGetSize(tmp.Sub("five").c_str()), 5);
  EXPECT_EQ(FileGetSize(tmp.Sub("empty").c_str()), 0);
  // A missing file, a folder and a null path give 0 just as an empty file does, so a caller cannot
  // tell these cases apart by the size.
  EXPECT_EQ(FileGetSize(tmp.Sub("missing").c_str()), 0);
  EXPECT_EQ(FileGetSize(tmp.Path().c_str()), 0);
  EXPECT_EQ(FileGetSize(nullptr), 0);
  EXPECT_EQ(FileGetSize(tmp.Sub("edge").c_str()), INT32_MAX);
  // Cut to 32 bits, 3221225472 would come out as -1073741824; the exact -1 tells a refusal from
  // such a wrapped size.
  EXPECT_EQ(FileGetSize(tmp.Sub("big").c_str()), -1);  // refused, not wrapped
  EXPECT_EQ(PlatformGetLastError(), kErrorArithmeticOverflow);
}

TEST(FileReadAll, WholeFilesWithATerminator) {
  TempFolder tmp;
  WriteFileBytes(tmp.Sub("empty"), "");
  // The explicit length keeps the bytes after the embedded zero; built from the literal alone, the
  // string would end after "a".
  WriteFileBytes(tmp.Sub("data"), std::string("a\0b\xFF", 4));
  // No file has this size, so a value of -7 after a call means the call did not store one. The
  // missing file below relies on that.
  int32_t size = -7;
  char* block = FileReadAll(tmp.Sub("empty").c_str(), &size);
  // An empty file still yields a block, holding only the terminator; null is kept for failure.
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(block[0], 0);
  free(block);
  block = FileReadAll(tmp.Sub("data").c_str(), &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 4);
  // Compares five bytes, the four of the file and the terminator behind them, which the reported
  // size of 4 leaves out.
  EXPECT_EQ(std::string(block, 5), std::string("a\0b\xFF\0", 5));
  free(block);
  // The size pointer is optional.
  block = FileReadAll(tmp.Sub("data").c_str(), nullptr);
  EXPECT_NE(block, nullptr);
  free(block);
  size = -7;
  EXPECT_EQ(FileReadAll(tmp.Sub("missing").c_str(), &size), nullptr);
  EXPECT_EQ(size, -7);
  MakeSparse(tmp.Sub("big"), (3ll << 30));
  EXPECT_EQ(FileReadAll(tmp.Sub("big").c_str(), &size), nullptr);
}

TEST(FileWriteAll, CreatesTruncatesAndFails) {
  TempFolder tmp;
  const std::string path = tmp.Sub("out");
  EXPECT_EQ(FileWriteAll(path.c_str(), "longer text", 11), 1);
  // The second text is shorter on purpose: without truncation the file would read "abnger text".
  EXPECT_EQ(FileWriteAll(path.c_str(), "ab", 2), 1);
  EXPECT_EQ(ReadFileBytes(path), "ab");
  // Null data is accepted with a length of 0 and leaves an existing but empty file.
  EXPECT_EQ(FileWriteAll(path.c_str(), nullptr, 0), 1);
  EXPECT_TRUE(FileExists(path.c_str()));
  EXPECT_EQ(ReadFileBytes(path), "");
  // Missing parent folders are not created; the write fails.
  EXPECT_EQ(FileWriteAll(tmp.Sub("no/such/folder").c_str(), "x", 1), 0);
  EXPECT_EQ(FileWriteAll(nullptr, "x", 1), 0);
}

TEST(PathParts, FileNameAndExtension) {
  struct Row {
    const char* path;
    const char* name;
    const char* extension;  // null: none
  } rows[] = {
      {"a/b\\c", "c", nullptr},
      {"C:\\data.old\\file", "file", nullptr},  // a dot in a folder is no extension
      {"/var/spool/fax.out/doc", "doc", nullptr},
      {"/var/spool/fax.out/doc.tif", "doc.tif", "tif"},
      {"a.b.c", "a.b.c", "c"},
      {"name.", "name.", ""},
      {"dir/", "", nullptr},
      {"", "", nullptr},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(PathGetFileName(r.path), r.name) << r.path;
    // Null means no dot in the last component, while "name." has a dot with nothing after it and
    // gives an empty string.
    if (r.extension) {
      ASSERT_NE(PathGetExtension(r.path), nullptr) << r.path;
      EXPECT_STREQ(PathGetExtension(r.path), r.extension) << r.path;
      // Compares addresses, not text. For "a.b.c" the result is path + 5 - 1, the final "c"; for
      // "name." it is the path's own terminator.
      EXPECT_EQ(PathGetExtension(r.path), r.path + strlen(r.path) - strlen(r.extension));  // points into it
    } else {
      EXPECT_EQ(PathGetExtension(r.path), nullptr) << r.path;
    }
  }
}

TEST(FileRenameExtension, RenamesInTheLastComponentOnly) {
  TempFolder tmp;
  ASSERT_EQ(mkdir(tmp.Sub("fax.out").c_str(), 0700), 0);
  WriteFileBytes(tmp.Sub("fax.out/doc.tmp"), "x");
  // The new extension may come with its dot, as here, or without it, as "pdf" below; both end up
  // with exactly one dot.
  EXPECT_EQ(FileRenameExtension(tmp.Sub("fax.out/doc.tmp").c_str(), ".tif"), 1);
  EXPECT_EQ(ReadFileBytes(tmp.Sub("fax.out/doc.tif")), "x");
  WriteFileBytes(tmp.Sub("fax.out/plain"), "y");
  // This name has no dot of its own but its folder has one. A search for the last dot in the whole
  // path would cut at "fax" and lose the file name.
  EXPECT_EQ(FileRenameExtension(tmp.Sub("fax.out/plain").c_str(), "pdf"), 1);
  EXPECT_EQ(ReadFileBytes(tmp.Sub("fax.out/plain.pdf")), "y");
  EXPECT_EQ(FileRenameExtension(tmp.Sub("fax.out/missing").c_str(), "pdf"), 0);
}

TEST(FileTimes, WriteTimeAndFileTimeConversion) {
  TempFolder tmp;
  WriteFileBytes(tmp.Sub("f"), "x");
  // The fields are access time, then modification time. They differ so that returning the wrong
  // one fails the check.
  struct utimbuf times = {1500000000, 1600000000};
  ASSERT_EQ(utime(tmp.Sub("f").c_str(), &times), 0);
  EXPECT_EQ(FileGetWriteTime(tmp.Sub("f").c_str()), 1600000000);
  EXPECT_EQ(FileGetWriteTime(tmp.Sub("missing").c_str()), 0);
  // One second is 10000000 units, and the first row fixes which count is second 0. In the second
  // row the extra 9999999 units fall just short of another second and are dropped. In the last,
  // 0x80000000 seconds is one more than INT32_MAX and becomes INT32_MIN.
  struct Row {
    uint64_t fileTime;
    Time32 seconds;
  } rows[] = {
      {116444736000000000ull, 0},
      {116444736000000000ull + 1700000000ull * 10000000ull + 9999999ull, 1700000000},
      {116444736000000000ull + 0x80000000ull * 10000000ull, INT32_MIN},  // cut to 32 bits
  };
  for (const Row& r : rows) EXPECT_EQ(FileTimeToTime32(r.fileTime), r.seconds) << r.fileTime;
}

TEST(HexDigitValue, AllBytes) {
  for (int c = 0; c < 256; ++c) {
    int expected = -1;
    if (c >= '0' && c <= '9') expected = c - '0';
    // Letters continue after the nine: 'c' is 2 past 'a' and gives 12.
    if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    EXPECT_EQ(HexDigitValue(c), expected) << c;
  }
}

TEST(PathStripProgramFolder, OnlyTheProgramsOwnFolder) {
  char folder[PATH_MAX];
  ASSERT_EQ(ModuleFolder(nullptr, folder, sizeof folder), 1);
  // The folder text already ends in a separator, so the rest is appended directly.
  const std::string inside = std::string(folder) + "log/x.log";
  EXPECT_STREQ(PathStripProgramFolder(inside.c_str()), "log/x.log");
  std::string upper = inside;
  // toupper takes the value of an unsigned char; a negative char passed straight in would be
  // undefined behaviour.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // The folder is matched without regard to case, but the remainder comes back in the case the
  // caller used.
  EXPECT_STREQ(PathStripProgramFolder(upper.c_str()), "LOG/X.LOG");
  const char* other = "/elsewhere/x";
  // A path outside the folder is returned as the same pointer, not as a copy.
  EXPECT_EQ(PathStripProgramFolder(other), other);
  EXPECT_EQ(PathStripProgramFolder(nullptr), nullptr);
}

TEST(WaitForFlag, StatesAndTimeOuts) {
  std::atomic<int> flag{0};
  // With a time-out of 0 the flag's present state decides the result at once.
  EXPECT_EQ(WaitForFlag(&flag, 0, 0), 1);
  EXPECT_EQ(WaitForFlag(&flag, 1, 0), 0);
  PlatformUseVirtualClock(1700000000, 1000);
  EXPECT_EQ(WaitForFlag(&flag, 1, 500), 0);
  // The tick count starts at 1000, so a full wait of 500 ms must bring it to 1500 or more.
  EXPECT_GE(PlatformTickMs(), 1500u);
  // The next part has a second thread that really sleeps, so real time must run again first.
  PlatformUseRealClock();
  std::thread setter([&] {
    PlatformSleepMs(30);
    // Stores 5 rather than 1: a non-zero flag satisfies a wait for state 1.
    flag.store(5);
  });
  EXPECT_EQ(WaitForFlag(&flag, 1, 10000), 1);
  // The thread uses the local flag by reference, so it must end before the flag goes out of scope.
  setter.join();
  EXPECT_EQ(WaitForFlag(&flag, 0, 0), 0);
}

TEST(RandomBytes, DrawsFromTheKernelEveryTime) {
  unsigned char a[32] = {}, b[32] = {};
  EXPECT_EQ(RandomBytes(a, sizeof a), a);
  RandomBytes(b, sizeof b);
  // Equal draws of 32 random bytes have a chance of 1 in 2^256, so equality means a repeated
  // sequence.
  EXPECT_NE(0, memcmp(a, b, sizeof a));  // two calls in the same second differ
}
