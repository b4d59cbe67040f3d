// The daily clean-up on the stand-in host's SQLite database and real spool folders in
// the test's own temporary folder: when it is due, which rows are old, which files go,
// how rows are marked, and the summary line.
#include "dialog/framework/daily_cleanup.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/profile.h"
#include "platform/clock.h"
#include "tests/dialog/framework/support/test_host.h"

namespace {

constexpr int64_t kNow = 1709647629;  // 2024-03-05 14:07:09 UTC
constexpr int64_t kDay = 86400;
constexpr int64_t kToday = kNow / kDay;

class DailyCleanupTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/daily_cleanup_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    for (const char* sub : {"/app", "/in", "/out", "/rec"}) mkdir((dir + sub).c_str(), 0755);
    setenv("ORVA_COMMON_APPDATA", (dir + "/app").c_str(), 1);
    std::ofstream(dir + "/app/orva.zrp") << "[spool]\nfax.in=" << dir << "/in/\nfax.out=" << dir
                                         << "/out/\n[tts]\npcm_record=" << dir << "/rec/\n";
    ProfileResetForTest();
    PlatformUseVirtualClock(kNow, 0);
    TestHostOpen(&host, "");
  }
  void TearDown() override {
    TestHostClose(&host);
    PlatformUseRealClock();
    ProfileResetForTest();
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  void Setting(const char* label, const std::string& value) {
    TestHostRun(&host, ("INSERT INTO config VALUES ('', '" + std::string(label) + "', '" + value + "')").c_str());
  }
  // The sort key of a row written ageDays ago.
  static std::string SortId(double ageDays) {
    char key[16];
    snprintf(key, sizeof key, "%08x", ~static_cast<uint32_t>(kNow - static_cast<int64_t>(ageDays * kDay)));
    return key;
  }
  void LogRow(const std::string& record, const char* ext, const std::string& sortid) {
    TestHostRun(&host, ("INSERT INTO logfile (userid, sortid, record, rec_ext) VALUES ('u1', '" + sortid + "', '" +
                        record + "', '" + ext + "')")
                           .c_str());
  }
  void JournalRow(const std::string& record, const std::string& sortid) {
    TestHostRun(&host,
                ("INSERT INTO dorimex (userid, sortid, record) VALUES ('u1', '" + sortid + "', '" + record + "')")
                    .c_str());
  }
  void Touch(const std::string& folder, const std::string& name) { std::ofstream(dir + folder + name) << "x"; }
  void TouchAll(const std::string& folder, const std::string& record, std::initializer_list<const char*> exts) {
    for (const char* ext : exts) Touch(folder, record + ext);
  }
  bool Exists(const std::string& path) {
    struct stat st;
    return stat((dir + path).c_str(), &st) == 0;
  }
  std::vector<std::string> Run() {
    return CaptureLogLines([&] { DailyCleanup(&host.ctx); });
  }
  std::vector<std::string> Column(const char* sql, const char* column) {
    return TestHostRows(&host, sql, {column});
  }
  std::string dir;
  TestHost host;
};

std::string Summary(int entries, int files) {
  return "database cleanup: " + std::to_string(entries) + " entries updated, " + std::to_string(files) +
         " files deleted";
}

TEST_F(DailyCleanupTest, RunsOnlyWhenDueAndMovesTheDayFirst) {
  struct {
    const char* stored;  // nullptr: no row
    bool runs;
  } cases[] = {
      {nullptr, false},
      {"", false},
      {"-1", false},
      {"0", true},
      {"19700", true},  // long past
      {"today", true},
      {"tomorrow", false},
  };
  for (auto& c : cases) {
    TestHostRun(&host, "DELETE FROM config");
    std::string stored = c.stored ? c.stored : "";
    if (stored == "today") stored = std::to_string(kToday);
    if (stored == "tomorrow") stored = std::to_string(kToday + 1);
    if (c.stored) Setting("nextCleanup", stored);
    std::vector<std::string> log = Run();
    EXPECT_EQ(log, c.runs ? std::vector<std::string>{Summary(0, 0)} : std::vector<std::string>{})
        << (c.stored ? c.stored : "no row");
    std::vector<std::string> after = Column("SELECT value FROM config WHERE label = 'nextCleanup'", "value");
    if (c.runs) {
      EXPECT_EQ(after, std::vector<std::string>{std::to_string(kToday + 1)});
      EXPECT_TRUE(Run().empty()) << "a second call on the same day";
    } else {
      EXPECT_EQ(after, c.stored ? std::vector<std::string>{stored} : std::vector<std::string>{});
    }
  }
}

TEST_F(DailyCleanupTest, ReceivedFaxesOlderThanTheLimitLoseTheirFiles) {
  Setting("nextCleanup", "0");
  Setting("delInFaxDays", "30");
  struct {
    const char* record;
    double age;
    bool cleaned;
  } rows[] = {
      {"fax_old", 31, true},
      {"fax_young", 29, false},
      {"fax_at_limit", 30, false},  // the row time must be below the limit
      {"fax_just_over", 30.0 + 1.0 / kDay, true},
  };
  for (auto& r : rows) {
    LogRow(r.record, "pdf", SortId(r.age));
    TouchAll("/in/", r.record, {".pdf", ".tif", ".sff", ".png"});
  }
  EXPECT_EQ(Run(), std::vector<std::string>{Summary(2, 8)});
  for (auto& r : rows) {
    for (const char* ext : {".pdf", ".tif", ".sff", ".png"}) {
      EXPECT_EQ(Exists(std::string("/in/") + r.record + ext), !r.cleaned) << r.record << ext;
    }
    EXPECT_EQ(Column(("SELECT rec_ext FROM logfile WHERE record = '" + std::string(r.record) + "'").c_str(),
                     "rec_ext"),
              std::vector<std::string>{r.cleaned ? "del" : "pdf"});
  }
}

TEST_F(DailyCleanupTest, VoiceMessagesOfBothExtensionsAndSharedRecords) {
  Setting("nextCleanup", "0");
  Setting("delInMsgDays", "7");
  LogRow("msg_wav", "wav", SortId(8));
  LogRow("msg_mp3", "mp3", SortId(8));
  TouchAll("/rec/", "msg_wav", {".wav", ".pcm", ".mp3"});
  TouchAll("/rec/", "msg_mp3", {".wav", ".pcm", ".mp3"});
  // One message logged for three contacts: one young row and two old ones.
  LogRow("msg_shared", "mp3", SortId(1));
  LogRow("msg_shared", "mp3", SortId(9));
  LogRow("msg_shared", "mp3", SortId(9));
  TouchAll("/rec/", "msg_shared", {".pcm", ".mp3"});
  // Other classes are left alone without their settings.
  LogRow("fax_old", "pdf", SortId(400));
  Touch("/in/", "fax_old.pdf");

  std::vector<std::string> log = Run();
  EXPECT_EQ(Column("SELECT rec_ext FROM logfile WHERE record LIKE 'msg%' ORDER BY rec_ext", "rec_ext"),
            std::vector<std::string>(5, "del"));
  for (const char* f : {"msg_wav.wav", "msg_wav.pcm", "msg_wav.mp3", "msg_mp3.wav", "msg_mp3.pcm", "msg_mp3.mp3",
                        "msg_shared.pcm", "msg_shared.mp3"}) {
    EXPECT_FALSE(Exists(std::string("/rec/") + f)) << f;
  }
  EXPECT_TRUE(Exists("/in/fax_old.pdf"));
  // Each old row the result still yields counts; whether the second old row of the
  // shared record is yielded after the first marked it depends on the host's cursor
  // (a snapshot yields it, a live SQLite cursor does not). Files are counted once.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0] == Summary(4, 8) || log[0] == Summary(3, 8)) << log[0];
}

TEST_F(DailyCleanupTest, SentFaxJournalAndEmptyRecordsAsAGroup) {
  Setting("nextCleanup", "0");
  Setting("delOutFaxDays", "10");
  JournalRow("job_old", SortId(11));
  JournalRow("job_young", SortId(2));
  JournalRow("", SortId(12));
  JournalRow("", SortId(1));  // young, but marked with the old empty one
  JournalRow("del", SortId(50));
  TouchAll("/out/", "job_old", {".pdf", ".tif", ".sff", ".png"});
  Touch("/out/", "job_young.pdf");
  Run();
  EXPECT_EQ(Column("SELECT record FROM dorimex ORDER BY sortid", "record"),
            (std::vector<std::string>{"del", "job_young", "del", "del", "del"}));
  EXPECT_FALSE(Exists("/out/job_old.tif"));
  EXPECT_TRUE(Exists("/out/job_young.pdf"));
}

TEST_F(DailyCleanupTest, MarkedRowsGoWhateverTheirAgeAndSettings) {
  Setting("nextCleanup", "0");
  Setting("delInFaxDays", "0");
  Setting("delInMsgDays", "-3");
  LogRow("fresh", "todel", SortId(0));
  TouchAll("/in/", "fresh", {".pdf", ".png"});
  TouchAll("/rec/", "fresh", {".wav", ".mp3"});
  LogRow("o''brien", "todel", SortId(0));  // a record with a quote is a literal
  Touch("/rec/", "o'brien.pcm");
  EXPECT_EQ(Run(), std::vector<std::string>{Summary(2, 5)});
  EXPECT_EQ(Column("SELECT rec_ext FROM logfile", "rec_ext"), (std::vector<std::string>{"del", "del"}));
}

TEST_F(DailyCleanupTest, OddSortKeysAndRecords) {
  Setting("nextCleanup", "0");
  Setting("delInFaxDays", "1");
  LogRow("long_key", "pdf", "0123456789abcdef");  // 16 characters: never old
  Touch("/in/", "long_key.pdf");
  LogRow("no_key", "pdf", "");
  Touch("/in/", "no_key.pdf");
  LogRow(std::string(128, 'r'), "pdf", SortId(5));  // too long: skipped
  // A record that climbs out of the folder marks its rows but deletes nothing.
  LogRow("../outside", "pdf", SortId(5));
  Touch("/", "outside.pdf");
  std::vector<std::string> log = Run();
  EXPECT_EQ(log, (std::vector<std::string>{"error: DB field too long (> 15)", "error: DB field too long (> 127)",
                                           Summary(1, 0)}));
  EXPECT_TRUE(Exists("/in/long_key.pdf"));
  EXPECT_TRUE(Exists("/in/no_key.pdf"));
  EXPECT_TRUE(Exists("/outside.pdf"));
  EXPECT_EQ(Column("SELECT rec_ext FROM logfile WHERE record = '../outside'", "rec_ext"),
            std::vector<std::string>{"del"});
}

TEST_F(DailyCleanupTest, FailedQuerySkipsTheClassOnly) {
  Setting("nextCleanup", "0");
  Setting("delInFaxDays", "1");
  Setting("delOutFaxDays", "1");
  LogRow("fax_old", "pdf", SortId(3));
  JournalRow("job_old", SortId(3));
  Touch("/out/", "job_old.pdf");
  HostDbInjectFault(host.db, "*rec_ext = 'pdf'*", 0, -1);
  EXPECT_EQ(Run(), std::vector<std::string>{Summary(1, 1)});
  EXPECT_EQ(Column("SELECT rec_ext FROM logfile", "rec_ext"), std::vector<std::string>{"pdf"});
}

// Ages so large that the limit lies before 1970 keep everything: the limit must not
// wrap round into the future and make yesterday's fax old.
TEST_F(DailyCleanupTest, AgeLimitsBefore1970CleanNothing) {
  struct {
    const char* days;
    bool cleansLastMonth;
    bool cleansThe1975Fax;
  } cases[] = {
      {"30", true, true},
      {"19800", false, false},
      {"36500", false, false},
      {"99999", false, false},
  };
  const double ageOf1975 = static_cast<double>(kNow - 157766400) / kDay;  // 1975-01-01
  for (auto& c : cases) {
    SCOPED_TRACE(c.days);
    TestHostRun(&host, "DELETE FROM config");
    TestHostRun(&host, "DELETE FROM logfile");
    Setting("nextCleanup", "0");
    Setting("delInFaxDays", c.days);
    LogRow("fax_yesterday", "pdf", SortId(1));
    LogRow("fax_last_month", "pdf", SortId(31));
    LogRow("fax_1975", "pdf", SortId(ageOf1975));
    for (const char* record : {"fax_yesterday", "fax_last_month", "fax_1975"}) {
      Touch("/in/", record + std::string(".pdf"));
    }
    Run();
    EXPECT_TRUE(Exists("/in/fax_yesterday.pdf"));
    EXPECT_EQ(Exists("/in/fax_last_month.pdf"), !c.cleansLastMonth);
    EXPECT_EQ(Exists("/in/fax_1975.pdf"), !c.cleansThe1975Fax);
  }
}

// Each class deletes exactly its own files: the sent fax also its send report; an empty
// record (a fax that left no file) deletes nothing, not the folder's hidden ".pdf"; and
// the longest names the spool can give (a fax from a 102-character number, a message
// for a 42-character internal number) are cleaned with all their extensions.
TEST_F(DailyCleanupTest, FilesOfEachClassAndOddRecords) {
  Setting("nextCleanup", "0");
  Setting("delInFaxDays", "1");
  Setting("delInMsgDays", "1");
  Setting("delOutFaxDays", "1");
  const std::string longFax = "fax_20240305_140709_(" + std::string(98, '4') + ")";  // 123 characters
  const std::string longMessage = std::string(59, 'm');                            // 63 with ".pcm"
  JournalRow("job_old", SortId(3));
  JournalRow("", SortId(3));
  LogRow("", "pdf", SortId(3));
  LogRow("", "wav", SortId(3));
  LogRow(longFax, "pdf", SortId(3));
  LogRow(longMessage, "mp3", SortId(3));
  struct {
    const char* folder;
    std::string name;
    bool deleted;
  } files[] = {
      {"/out/", "job_old.pdf", true},         {"/out/", "job_old.report.pdf", true},
      {"/out/", "job_old.sff", true},         {"/out/", ".pdf", false},
      {"/out/", ".report.pdf", false},        {"/in/", ".pdf", false},
      {"/in/", ".tif", false},                {"/rec/", ".wav", false},
      {"/in/", longFax + ".pdf", true},       {"/in/", longFax + ".png", true},
      {"/rec/", longMessage + ".pcm", true},  {"/rec/", longMessage + ".mp3", true},
      {"/rec/", longMessage + ".wav", true},
  };
  for (auto& f : files) Touch(f.folder, f.name);
  Run();
  for (auto& f : files) EXPECT_EQ(Exists(f.folder + f.name), !f.deleted) << f.folder << f.name;
}

}  // namespace
