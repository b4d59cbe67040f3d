// The support snapshot read back by python3's zipfile: its name from the local time and
// the tick count, the entries taken from the current folder and from the application-
// data folder with their relative names and contents, the comment file that exists
// only for the snapshot, and the current folder left as it was.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "common/process_control.h"
#include "platform/clock.h"
#include "tests/common/berlin_zone.h"
#include "tests/common/support/command_output.h"
#include "tests/common/support/temp_folder.h"
#include "tests/support/outside_tool.h"

namespace {

// "name=content" per entry in archive order, read by python3's zipfile after its own
// integrity check ("bad <name>" when an entry fails it).
std::vector<std::string> Entries(const std::string& archive) {
  std::string command =
      "python3 -c \"import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "bad = z.testzip()\n"
      "print('bad %s' % bad) if bad else None\n"
      "for i in z.infolist(): sys.stdout.buffer.write(i.filename.encode('latin-1') + b'=' + z.read(i) + b'\\n')\" '" +
      archive + "'";
  return CommandOutputLines(command);
}

class Snapshot : public ::testing::Test {
 protected:
  TempFolder temp;
  EnvSetting appData{"ORVA_COMMON_APPDATA", temp.Sub("appdata").c_str()};
  EnvSetting tmp{"TMPDIR", temp.Sub("tmp").c_str()};
  char saved[PATH_MAX];

  void SetUp() override {
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    for (const char* folder : {"tmp", "work", "work/audio", "work/audio/old.log", "work/spool",
                               "work/spool/mail", "work/spool/mail/outgoing", "appdata", "appdata/log"}) {
      ASSERT_EQ(mkdir(temp.Sub(folder).c_str(), 0755), 0) << folder;
    }
    WriteFileBytes(temp.Sub("work/orva.zrp"), "[main]");
    WriteFileBytes(temp.Sub("work/audio/b.LOG"), "audio b");
    WriteFileBytes(temp.Sub("work/audio/a.log"), "audio a");
    WriteFileBytes(temp.Sub("work/audio/c.txt"), "not a log");
    WriteFileBytes(temp.Sub("work/spool/mail/outgoing/m1.eml"), "mail 1");
    WriteFileBytes(temp.Sub("work/spool/mail/outgoing/queue"), "no dot");
    WriteFileBytes(temp.Sub("appdata/orva.zrp"), "[appdata]");
    WriteFileBytes(temp.Sub("appdata/log/x.log"), "log x");
    ASSERT_EQ(chdir(temp.Sub("work").c_str()), 0);
    LogSetMode(LogModeCommonAppData);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(saved), 0);
    PlatformUseRealClock();
  }
};

TEST_F(Snapshot, ArchiveHoldsTheListedFilesThatExist) {
  ORVA_NEED_TOOL("python3");  // the archive reader
  PlatformUseVirtualClock(1614603900, 0x1234ABCD);  // 1 March 2021 14:05 in Berlin
  char out[PATH_MAX];
  ASSERT_EQ(CreateLogSnapshot(out, sizeof out, "Anruf um 14 Uhr \xE4"), 1);
  // In the user's private temporary folder, readable by the user alone.
  const std::string own = "tmp/orva-" + std::to_string(getuid());
  EXPECT_EQ(std::string(out), temp.Sub(own + "/TELMORA_Logfile_Snapshot_2021_03_01_14.05_1234abcd.zip"));
  struct stat mode;
  ASSERT_EQ(stat(out, &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(temp.Sub(own).c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0700u);
  std::vector<std::string> expected = {
      "orva.zrp=[main]",
      "audio/a.log=audio a",
      "audio/b.LOG=audio b",
      "spool/mail/outgoing/m1.eml=mail 1",
      "spool/mail/outgoing/queue=no dot",
      "orva.zrp=[appdata]",
      "log/_comment.txt=Anruf um 14 Uhr \xE4",
      "log/x.log=log x",
  };
  EXPECT_EQ(Entries(out), expected);
  struct stat st;
  EXPECT_NE(stat(temp.Sub("appdata/log/_comment.txt").c_str(), &st), 0);
  char now[PATH_MAX];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), temp.Sub("work"));
}

TEST_F(Snapshot, WithoutCommentOrAppDataTheRestIsStillTaken) {
  ORVA_NEED_TOOL("python3");  // the archive reader
  WriteFileBytes(temp.Sub("blocker"), "");
  EnvSetting noAppData("ORVA_COMMON_APPDATA", temp.Sub("blocker/below").c_str());
  char out[PATH_MAX];
  ASSERT_EQ(CreateLogSnapshot(out, sizeof out, nullptr), 1);
  std::vector<std::string> entries = Entries(out);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries.back(), "spool/mail/outgoing/queue=no dot");
}

TEST_F(Snapshot, FailsWithoutABufferOrAnArchive) {
  char out[8] = "keep";
  EXPECT_EQ(CreateLogSnapshot(nullptr, 10, nullptr), 0);
  EXPECT_EQ(CreateLogSnapshot(out, 0, nullptr), 0);
  EnvSetting noTemp("TMPDIR", temp.Sub("missing").c_str());
  EXPECT_EQ(CreateLogSnapshot(out, sizeof out, nullptr), 0);
  EXPECT_STREQ(out, "keep");
}

// A private folder that others could enter, or a link or file standing in its place, is
// not used as it is: the snapshot goes into a private folder made afresh (0700, this
// user's), never where others read it nor through the link.
TEST_F(Snapshot, NeverUsesAPrivateFolderThatIsNotPrivate) {
  const std::string own = temp.Sub("tmp/orva-" + std::to_string(getuid()));
  ASSERT_EQ(mkdir(temp.Sub("elsewhere").c_str(), 0700), 0);
  struct Case {
    const char* what;
    void (*plant)(const std::string& own, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"open to others", [](const std::string& o, const std::string&) { ASSERT_EQ(mkdir(o.c_str(), 0755), 0); }},
      {"a link to a folder", [](const std::string& o, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), o.c_str()), 0); }},
      {"a plain file", [](const std::string& o, const std::string&) { WriteFileBytes(o, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rmdir(own.c_str());
    unlink(own.c_str());
    c.plant(own, temp.Sub("elsewhere"));
    char out[PATH_MAX] = "keep";
    ASSERT_EQ(CreateLogSnapshot(out, sizeof out, nullptr), 1);
    const std::string made = out;
    EXPECT_EQ(made.rfind(own + "/", 0), 0u) << made;
    struct stat st;
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    unlink(made.c_str());
  }
  EXPECT_EQ(CommandOutputLines("ls -A '" + temp.Sub("elsewhere") + "'").size(), 0u);
}

}  // namespace
