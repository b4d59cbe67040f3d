// Archives we write are read back by python3's zipfile and by `unzip -t`: names byte
// for byte, deflated content, CRC, and the DOS time of each file's local mtime.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "common/zip.h"
#include "tests/support/outside_tool.h"

namespace {

// Each test works in a temporary folder of its own, removed afterwards. Input files are written
// there with a chosen modification time, packed through open, add and close, and the archive is
// read only after the close. Python then prints one line per entry, which is compared with a line
// built from the source file's hash and its local time. Failing calls are checked by their return
// values alone.
class ZipTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/orva-zip-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

  // Returns the full path of the new file. An mtime of 0 leaves the time of writing in place.
  std::string Write(const std::string& name, const std::string& data, time_t mtime = 0) {
    std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement. Were it still open, a later flush
    // could overwrite the time set below.
    std::ofstream(path, std::ios::binary) << data;
    if (mtime) {
      struct utimbuf t = {mtime, mtime};
      utime(path.c_str(), &t);
    }
    return path;
  }
};

// Returns standard output with its last line feed kept. A pipe that can't be opened gives an empty
// string, so callers judge by the text.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// One line per entry from python's zipfile: name|size|method|sha1 prefix|date_time.
std::string PythonListing(const std::string& archive) {
  // The quoted PY marker stops the shell from expanding anything in the script. The CRC check runs
  // before the first print, so a damaged entry yields an empty listing and the comparison fails.
  return RunCommand("python3 - '" + archive + "' <<'PY'\n"
             "import sys, zipfile, hashlib\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "assert z.testzip() is None\n"
             "for i in z.infolist():\n"
             "    d = z.read(i)\n"
             "    print('%s|%d|%d|%s|%s' % (i.filename, i.file_size, i.compress_type,\n"
             "          hashlib.sha1(d).hexdigest()[:12], '-'.join(map(str, i.date_time))))\n"
             "PY");
}

std::string Sha12(const std::string& path) {
  std::string out = RunCommand("python3 -c \"import hashlib,sys;print(hashlib.sha1(open(sys.argv[1],'rb').read())"
                        ".hexdigest()[:12])\" '" + path + "'");
  // Drops the line feed that print adds, so the hash can be placed inside a listing line.
  if (!out.empty()) out.pop_back();
  return out;
}

// Builds the time as Python prints its tuple, without leading zeros. DOS time counts in steps of
// two seconds, so the seconds are rounded down to even: 5 becomes 4.
std::string LocalStamp(time_t t) {
  struct tm lt;
  localtime_r(&t, &lt);
  char buf[64];
  snprintf(buf, sizeof buf, "%d-%d-%d-%d-%d-%d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
           lt.tm_min, lt.tm_sec / 2 * 2);
  return buf;
}

}  // namespace

TEST_F(ZipTest, EntriesReadBackByPythonAndUnzip) {
  ORVA_NEED_TOOLS("python3", "unzip");
  std::mt19937 rng(7);
  std::string big(40000, 0);  // three read blocks: 16384, 16384, 7232
  // Only 16 different letters occur, so the data compresses while still varying.
  for (char& c : big) c = static_cast<char>(rng() % 16 + 'a');
  time_t when = 1706706305;
  std::string bigPath = Write("big.log", big, when);
  // Two seconds later is the smallest step that is sure to give this entry a different DOS time.
  std::string emptyPath = Write("empty.log", "", when + 2);

  ZipHandle* zip = ZipOpen((dir + "/a.zip").c_str(), 0);
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(ZipAddFile(zip, bigPath.c_str(), "big.log"), 1);
  EXPECT_EQ(ZipAddFile(zip, emptyPath.c_str(), "sub\\empty.log"), 1);
  // A missing source fails by itself: the close below still succeeds and the listing holds just
  // the two good entries.
  EXPECT_EQ(ZipAddFile(zip, (dir + "/missing.log").c_str(), "missing.log"), 0);
  EXPECT_EQ(ZipClose(zip), 1);

  // Method 8 is deflate, expected for the empty file as well. The backslash in the second name
  // must come back unchanged.
  std::string want = "big.log|40000|8|" + Sha12(bigPath) + "|" + LocalStamp(when) + "\n" +
                     "sub\\empty.log|0|8|" + Sha12(emptyPath) + "|" + LocalStamp(when + 2) + "\n";
  EXPECT_EQ(PythonListing(dir + "/a.zip"), want);
  EXPECT_NE(RunCommand("unzip -t '" + dir + "/a.zip' 2>&1").find("No errors detected"), std::string::npos);
}

TEST_F(ZipTest, NullEntryNameStoresThePathAsGiven) {
  ORVA_NEED_TOOL("python3");
  // On Linux a backslash is an ordinary character, so this is one file in the folder and not a
  // subfolder.
  Write("log\\a.log", "line\r\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The stored name is the path as passed, so a short relative path is needed, and with it a
  // change of folder.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ZipHandle* zip = ZipOpen("n.zip", 0);
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(ZipAddFile(zip, "log\\a.log", nullptr), 1);
  EXPECT_EQ(ZipClose(zip), 1);
  // The working folder belongs to the whole process, so it is restored before the folder is
  // removed and other tests run.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(PythonListing(dir + "/n.zip").substr(0, 10), "log\\a.log|");
}

TEST_F(ZipTest, CreateReplacesAndAppendAddsBehind) {
  ORVA_NEED_TOOL("python3");
  std::string one = Write("one.txt", "1");
  std::string two = Write("two.txt", "22");
  std::string archive = dir + "/r.zip";
  // Had the second round added to the archive instead, one.txt would be listed twice and the line
  // count below would be 3.
  for (int round = 0; round < 2; ++round) {  // the second create replaces the first archive
    ZipHandle* zip = ZipOpen(archive.c_str(), 0);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(ZipAddFile(zip, one.c_str(), "one.txt"), 1);
    EXPECT_EQ(ZipClose(zip), 1);
  }
  ZipHandle* zip = ZipOpen(archive.c_str(), 1);
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(ZipAddFile(zip, two.c_str(), "two.txt"), 1);
  EXPECT_EQ(ZipClose(zip), 1);
  std::string listing = PythonListing(archive);
  EXPECT_EQ(listing.substr(0, 10), "one.txt|1|");
  // The leading line feed requires two.txt to come after another entry.
  EXPECT_NE(listing.find("\ntwo.txt|2|"), std::string::npos);
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 2);
}

TEST_F(ZipTest, FailuresAreResultsOnly) {
  EXPECT_EQ(ZipOpen((dir + "/no/such/folder/x.zip").c_str(), 0), nullptr);
  // Append mode needs an existing archive and does not create one.
  EXPECT_EQ(ZipOpen((dir + "/absent.zip").c_str(), 1), nullptr);
  EXPECT_EQ(ZipClose(nullptr), 0);
  EXPECT_EQ(ZipAddFile(nullptr, "x", "x"), 0);
  EXPECT_EQ(FileDosTime((dir + "/missing").c_str()), 0u);
}

TEST_F(ZipTest, DosTimeIsTheLocalWallClock) {
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library take up the new zone before the file time is converted.
  tzset();
  std::string path = Write("t.log", "x", 1706706305);  // 31.01.2024 14:05:05 in Berlin
  uint32_t v = FileDosTime(path.c_str());
  // The high half holds the date: 44 years since 1980 shifted by 9, month 1 by 5, and day 31,
  // together 22591. The low half holds hour 14, minute 5 and second 5 halved to 2, together 28834.
  EXPECT_EQ(v >> 16, ((2024u - 1980) << 9) | (1u << 5) | 31u);
  EXPECT_EQ(v & 0xFFFF, (14u << 11) | (5u << 5) | 2u);
}
