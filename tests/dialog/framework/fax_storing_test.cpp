// Received faxes against the test host: the host's fax slots write small files as told,
// a test probe plays the spooler, and the spool, temporary and target folders live in
// the test's own folder.
#include "dialog/framework/fax_storing.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/profile.h"
#include "common/strings.h"
#include "platform/clock.h"
#include "platform/print_spooler.h"
#include "tests/dialog/framework/support/test_host.h"
#include "tests/dialog/framework/support/test_mail.h"

namespace {

// Runs the storing of a received fax end to end against fakes and checks what it leaves behind.
// SetUp builds a fresh folder tree, fixes the clock, and hooks the fake spooler, fax slots and
// mailbox into the host context. Store then passes contacts to StoreReceivedFax and returns the
// log lines. Tests compare those lines with the recorded slot calls, the files on disk, the
// logfile rows and the mail files. The slots reach the current test through gFax, and
// gOpenPrinters must be back at zero when a test ends, so SetUp and TearDown have to stay in step.
constexpr int64_t kNow = 1709647629;  // 2024-03-05 14:07:09 UTC; the tests run with TZ=UTC
constexpr int32_t kHandle = 77;

// The host's fax side: which files it manages to write, the pages, and what it did.
struct FakeFaxHost {
  // Formats the host is able to write; clearing bits here plays a failed conversion, since the
  // slot makes only what is both wanted and allowed.
  FaxFormatMask writes = FaxFormatAll;
  int32_t pages = 2;
  std::vector<std::string> calls;     // "<handle> <base> <wanted> <pages given>"
  std::vector<std::string> printed;   // "<printer>|<title>"
};
// The slots are plain functions with no argument for test data, so they find the running test's
// fax through this pointer. SetUp must set it before any fax is stored.
FakeFaxHost* gFax = nullptr;
const std::set<std::string> kPrinters = {"HP LaserJet", "Buero"};

int32_t SlotFaxRxToFiles(int32_t handle, const char* base, int32_t wanted, int32_t* pages) {
  gFax->calls.push_back(std::to_string(handle) + " " + base + " " + std::to_string(wanted) + " " +
                        (pages ? "pages" : "-"));
  // With wanted 14 and writes set to SFF (1) this is 0, so no file appears and the caller sees a
  // conversion that made nothing.
  FaxFormatMask made = wanted & gFax->writes;
  for (FaxFormatMask bit : {FaxFormatSFF, FaxFormatPDF, FaxFormatTIFF, FaxFormatPNG}) {
    if (!(made & bit)) continue;
    std::string path = base;
    // The base arrives with an extension, which is swapped for that of each format: "x.pdf" also
    // yields "x.tif" and "x.png".
    path = path.substr(0, path.rfind('.')) + FaxFormatExtension(bit);
    std::ofstream(path) << "fax data " << FaxFormatExtension(bit);
  }
  // The count is optional: the repeat call for the SFF passes null, recorded as "-" in calls.
  if (pages) *pages = gFax->pages;
  return made;
}
int32_t SlotFaxRxPrint(int32_t handle, const char* printer, const char* title) {
  EXPECT_EQ(handle, kHandle);
  gFax->printed.push_back(std::string(printer) + "|" + title);
  // A zero return is the refusal that ends up as "print job failed" in the log; the attempt is in
  // printed by then, so refused jobs are listed there too.
  return std::string(printer) != "Buero";  // the spooler refuses jobs for this one
}
// The spooler knows printers by name, case ignored; "NullCode" fails without a code,
// "SliverPaper" with the reason of paper it does not print on, "NoReason" with a code
// and no reason. Only opening and closing are asked for; printing itself goes through
// the host.
constexpr uint32_t kUnknownPrinter = 1801;
constexpr const char* kSliverReason = "the print server states paper of 210.00 x 297.00 mm, margins 105.00, 104.99";
// Rises with each successful open and falls with each close, so any value but zero after a test
// means a printer handle was leaked or closed twice.
int gOpenPrinters = 0;
void* FakeOpen(const char* name, PrintError* error) {
  for (const std::string& p : kPrinters) {
    // Equal length plus a matching prefix makes this a whole-name comparison ignoring case: "hp
    // laserjet" matches, "HP" does not.
    if (p.size() == strlen(name) && StrStartsWithNoCase(name, p.c_str())) {
      ++gOpenPrinters;
      // Any non-null pointer will do as the handle, because FakeClose ignores its argument.
      return &gOpenPrinters;
    }
  }
  // NullCode returns no handle and yet code 0, which PrinterTest passes on as success; that is why
  // the printer test expects a job for it.
  error->code = std::string(name) == "NullCode" ? 0 : kUnknownPrinter;
  if (std::string(name) == "SliverPaper") {
    error->code = 1902;
    snprintf(error->reason, sizeof error->reason, "%s", kSliverReason);
  }
  if (std::string(name) == "NoReason") error->code = 1902;
  return nullptr;
}
void FakeClose(void*) { --gOpenPrinters; }
PrintSpooler MakeFakeSpooler() {
  // Zeroed first, so the operations not set below stay null instead of holding garbage.
  PrintSpooler spooler = {};
  spooler.open = FakeOpen;
  spooler.close = FakeClose;
  return spooler;
}
// Lives as long as the program, because PrintSpoolerReplace is handed its address and uses it
// until TearDown puts null there.
const PrintSpooler kFakeSpooler = MakeFakeSpooler();

class FaxStoring : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed TZ here; the local time in kName depends on it.
    tzset();
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/fax_storing_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    for (const char* sub : {"/app", "/in", "/tmp", "/mail", "/copies", "/copies2"}) mkdir((dir + sub).c_str(), 0755);
    setenv("ORVA_COMMON_APPDATA", (dir + "/app").c_str(), 1);
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    Profile("[spool]\nfax.in=" + dir + "/in/\n");
    // A fixed clock makes the date and time in the file name predictable, so tests can compare
    // with kName.
    PlatformUseVirtualClock(kNow, 0);
    gFax = &fax;
    PrintSpoolerReplace(&kFakeSpooler);
    TestHostOpen(&host, "");
    host.ctx.FaxHandle = kHandle;
    host.ctx.FaxRxToFiles = SlotFaxRxToFiles;
    host.ctx.FaxRxPrint = SlotFaxRxPrint;
    // Chosen to hold characters that do not survive in the file name: '+' becomes 'p', the blank
    // '_' and '/' 's', giving p49_30s123 in kName.
    strcpy(host.ctx.CallerNumber, "+49 30/123");
    box.folder = dir + "/mail";
    TestMailInstall(&host.ctx, &box);
  }
  void TearDown() override {
    TestHostClose(&host);
    PrintSpoolerReplace(nullptr);
    EXPECT_EQ(gOpenPrinters, 0);
    PlatformUseRealClock();
    ProfileResetForTest();
    unsetenv("TMPDIR");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  // Replaces the whole profile, so a test that adds a section must repeat fax.in. The temporary
  // stream is closed at the end of its statement, which puts the text on disk before the reset
  // drops what was read earlier.
  void Profile(const std::string& text) {
    std::ofstream(dir + "/app/orva.zrp") << text;
    ProfileResetForTest();
  }
  // Label and value are pasted into the SQL text as they are, so neither may contain a single
  // quote.
  void Setting(const char* label, const char* value) {
    TestHostRun(&host, ("INSERT INTO config VALUES ('', '" + std::string(label) + "', '" + value + "')").c_str());
  }
  static ContactRecord Contact(const char* userid, const char* email) {
    ContactRecord c = {};
    StrLCopy(c.userid, userid, sizeof c.userid);
    StrLCopy(c.contactid, userid, sizeof c.contactid);
    StrLCopy(c.email, email, sizeof c.email);
    return c;
  }
  // Contacts come by value because StoreReceivedFax gets a pointer into the vector. The key
  // selects an existing logfile row: 0xbeef belongs to sortid '0000beef'.
  std::vector<std::string> Store(std::vector<ContactRecord> contacts, int32_t key = 0) {
    return CaptureLogLines(
        [&] { StoreReceivedFax(&host.ctx, key, contacts.data(), static_cast<int32_t>(contacts.size())); });
  }
  bool Exists(const std::string& path) {
    struct stat st;
    return stat((dir + path).c_str(), &st) == 0;
  }
  // Uses at(), so asking for a mail that was not sent throws instead of reading past the list.
  std::string MailText(size_t i) {
    std::ifstream in(box.files.at(i), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static const std::string kName;  // the file name the caller number gives
  std::string dir;
  FakeFaxHost fax;
  TestHost host;
  TestMailbox box;
};
const std::string FaxStoring::kName = "fax_20240305_140709_(p49_30s123)";

TEST_F(FaxStoring, FilesRowsAndMailOfAReceivedFax) {
  // u1 already has a row under the key and u2 has none, so one run covers both the update of a row
  // and the insertion of a new one.
  TestHostRun(&host, "INSERT INTO logfile (userid, sortid, result) VALUES ('u1', '0000beef', 'Faxempfang')");
  std::vector<std::string> log = Store({Contact("u1", "a@firma.de"), Contact("u2", "b@firma.de")}, 0xbeef);
  EXPECT_TRUE(log.empty()) << log[0];
  ASSERT_EQ(fax.calls.size(), 1u);
  // 14 is the sum of the PDF, TIFF and PNG bits (2, 4 and 8); SFF, bit 1, is not asked for at
  // first.
  EXPECT_EQ(fax.calls[0], "77 " + dir + "/in/" + kName + ".pdf 14 pages");
  for (const char* ext : {".pdf", ".tif", ".png"}) EXPECT_TRUE(Exists("/in/" + kName + ext)) << ext;
  EXPECT_EQ(TestHostRows(&host, "SELECT * FROM logfile ORDER BY userid", {"userid", "result", "record", "rec_ext"}),
            (std::vector<std::string>{"u1|Faxempfang (2 Seiten)|" + kName + "|pdf",
                                      "u2|Faxempfang (2 Seiten)|" + kName + "|pdf"}));
  EXPECT_EQ(TestHostRows(&host, "SELECT sortid FROM logfile WHERE userid = 'u1'", {"sortid"}),
            std::vector<std::string>{"0000beef"});
  ASSERT_EQ(box.files.size(), 2u);
  std::string mail = MailText(0);
  for (const char* ext : {".pdf", ".tif"}) {
    EXPECT_NE(mail.find("filename=\"" + kName + ext + "\""), std::string::npos) << ext;
  }
  // The PNG is the inline preview, found by its Content-ID, while PDF and TIFF are found by file
  // name.
  EXPECT_NE(mail.find("Content-ID: <" + kName + ".png>"), std::string::npos);
}

TEST_F(FaxStoring, SecondFaxOfTheSecondKeepsTheFirstAndLongNumbersKeepTheExtension) {
  Store({Contact("u1", "")});
  Store({Contact("u1", "")});
  EXPECT_EQ(TestHostRows(&host, "SELECT record FROM logfile ORDER BY rowid", {"record"}),
            (std::vector<std::string>{kName, kName + "_2"}));
  EXPECT_TRUE(Exists("/in/" + kName + ".pdf"));
  EXPECT_TRUE(Exists("/in/" + kName + "_2.pdf"));

  // A caller number too long for the name is shortened inside the brackets.
  strcpy(host.ctx.CallerNumber, std::string(120, '9').c_str());
  TestHostRun(&host, "DELETE FROM logfile");
  Store({Contact("u1", "")});
  std::vector<std::string> record = TestHostRows(&host, "SELECT record FROM logfile", {"record"});
  ASSERT_EQ(record.size(), 1u);
  // The stem plus ".pdf" fills 127 characters, so the stem has 123. "fax_20240305_140709_(" takes
  // 21 and ")" one, which leaves 101 of the 120 nines.
  EXPECT_EQ(record[0].size() + 4, 127u);
  EXPECT_EQ(record[0].substr(record[0].size() - 2), "9)");
  EXPECT_TRUE(Exists("/in/" + record[0] + ".pdf"));
}

TEST_F(FaxStoring, ResultTextByPages) {
  struct {
    int32_t pages;
    const char* result;
  } cases[] = {{0, "Faxempfang"}, {-1, "Faxempfang"}, {1, "Faxempfang (1 Seite)"}, {3, "Faxempfang (3 Seiten)"}};
  for (auto& c : cases) {
    // Files of earlier rounds stay in the spool and only lead to suffixed names; the rows must go,
    // or the query would return several results.
    TestHostRun(&host, "DELETE FROM logfile");
    fax.pages = c.pages;
    Store({Contact("u1", "")});
    EXPECT_EQ(TestHostRows(&host, "SELECT result FROM logfile", {"result"}), std::vector<std::string>{c.result});
  }
}

TEST_F(FaxStoring, ConversionGapsAreWarnedAndNothingWrittenKeepsTheSff) {
  struct {
    FaxFormatMask writes;
    std::vector<std::string> warnings;
    size_t calls;
  } cases[] = {
      {FaxFormatPDF, {"test1: warning: can't convert data to TIFF file", "test1: warning: can't convert data to PNG file"}, 1},
      {FaxFormatSFF,
       {"test1: warning: can't convert data to PDF file", "test1: warning: can't convert data to TIFF file",
        "test1: warning: can't convert data to PNG file"},
       2},
  };
  for (auto& c : cases) {
    fax.calls.clear();
    box.files.clear();
    fax.writes = c.writes;
    // The fax of the case before left its files: this one starts with a free name.
    for (const char* ext : {".pdf", ".tif", ".png", ".sff"}) unlink((dir + "/in/" + kName + ext).c_str());
    EXPECT_EQ(Store({Contact("u1", "a@firma.de")}), c.warnings);
    ASSERT_EQ(fax.calls.size(), c.calls);
    if (c.calls == 2) {
      // Since none of the three wanted formats was made, a second call asks for SFF alone (1) and
      // passes no page pointer.
      EXPECT_EQ(fax.calls[1], "77 " + dir + "/in/" + kName + ".pdf 1 -");
      EXPECT_TRUE(Exists("/in/" + kName + ".sff"));
    }
    // The mail goes out all the same, with the files that are there.
    ASSERT_EQ(box.files.size(), 1u);
    EXPECT_EQ(MailText(0).find(".tif\""), std::string::npos);
  }
}

// The name is guessable, so without a spool folder the files go to the user's private
// folder (0700, own), never into the shared temporary folder.
TEST_F(FaxStoring, PrivateTemporaryFolderWhenTheSpoolFolderIsNotSet) {
  Profile("[spool]\nfax.in=\n");
  Store({Contact("u1", "")});
  ASSERT_EQ(fax.calls.size(), 1u);
  // TMPDIR points at the test's own /tmp, so the private folder is expected below dir, not in the
  // system's temporary folder.
  const std::string own = "/tmp/orva-" + std::to_string(getuid()) + "/";
  EXPECT_EQ(fax.calls[0], "77 " + dir + own + kName + ".pdf 14 pages");
  EXPECT_TRUE(Exists(own + kName + ".pdf"));
  EXPECT_FALSE(Exists("/tmp/" + kName + ".pdf"));
  struct stat st;
  ASSERT_EQ(stat((dir + own).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FaxStoring, PrintersOnceIgnoringCaseUnlessDuplicatesAreWanted) {
  for (bool duplicates : {false, true}) {
    fax.printed.clear();
    Profile("[spool]\nfax.in=" + dir + "/in/\n[main]\nprint_duplicates=" + (duplicates ? "yes" : "no") + "\n");
    std::vector<std::string> log =
        Store({Contact("u1", "HP LaserJet; a@firma.de"), Contact("u2", "hp laserjet,Buero ,NullCode")});
    std::vector<std::string> expected = {"HP LaserJet|Fax"};
    // The first spelling wins when duplicates are off: u2's "hp laserjet" is dropped because u1
    // already printed to "HP LaserJet".
    if (duplicates) expected.push_back("hp laserjet|Fax");
    expected.push_back("Buero|Fax");
    expected.push_back("NullCode|Fax");
    EXPECT_EQ(fax.printed, expected);
    EXPECT_NE(std::find(log.begin(), log.end(), "test1: print job created for HP LaserJet"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "test1: print job failed for Buero"), log.end());
  }
}

TEST_F(FaxStoring, FolderCopiesNeverOverwrite) {
  std::string folder = dir + "/copies";
  std::vector<std::string> log =
      Store({Contact("u1", (folder + "; " + dir + "/copies2/").c_str()), Contact("u2", folder.c_str())});
  for (std::string target : {"/copies/", "/copies2/"}) {
    EXPECT_TRUE(Exists(target + kName + ".pdf")) << target;
    EXPECT_TRUE(Exists(target + kName + ".tif")) << target;
    EXPECT_FALSE(Exists(target + kName + ".png")) << target;
  }
  EXPECT_EQ(log, (std::vector<std::string>{
                     "test1: file copied to '" + folder + "/" + kName + ".pdf'",
                     "test1: file copied to '" + folder + "/" + kName + ".tif'",
                     "test1: file copied to '" + dir + "/copies2/" + kName + ".pdf'",
                     "test1: file copied to '" + dir + "/copies2/" + kName + ".tif'",
                     "test1: error: '" + folder +
                         "': can't print (error #1801: The printer name is invalid.) or copy (error #80)",
                 }));
  EXPECT_TRUE(fax.printed.empty());
}

// Empty entries of an email field (a trailing ", " or ";;") name no folder: nothing is
// copied into the process's working folder.
// A printer the spooler refuses is logged with the clear text of its refusal: the
// spooler's reason, else the text of its code.
TEST_F(FaxStoring, AnUnprintableEntryIsLoggedWithTheClearTextOfTheRefusal) {
  struct Case {
    const char* printer;
    std::string printError;
  } cases[] = {
      {"SliverPaper", std::string("error #1902: ") + kSliverReason},
      {"NoReason", "error #1902: The specified form size is invalid."},
      {"Nowhere", "error #1801: The printer name is invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    std::vector<std::string> log = Store({Contact("u1", c.printer)});
    // The entry is tried as a printer first and as a folder second, so the line carries both
    // failures; 3 is the code for a folder that does not exist.
    EXPECT_EQ(log, (std::vector<std::string>{"test1: error: '" + std::string(c.printer) + "': can't print (" +
                                             c.printError + ") or copy (error #3)"}));
    PrintError failure = {};
    EXPECT_EQ(PrinterTest(c.printer, &failure), failure.code);
    // Only the beginning is compared, so a failure with an empty reason still matches "error
    // #1902: ", whose text is then looked up from the code.
    EXPECT_EQ(c.printError.find("error #" + std::to_string(failure.code) + ": " + failure.reason), 0u);
  }
  EXPECT_TRUE(fax.printed.empty());
}

TEST_F(FaxStoring, EmptyEntriesAreSkipped) {
  std::string work = dir + "/work";
  mkdir(work.c_str(), 0755);
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  // From here a copy to an empty folder name would land in /work, where the checks below would
  // find it.
  ASSERT_EQ(chdir(work.c_str()), 0);
  std::vector<std::string> log = Store({Contact("u1", "a@firma.de, "), Contact("u2", " ;; ,HP LaserJet;\t")});
  // Restored before the checks, because the working folder belongs to the whole process and
  // TearDown deletes this one.
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"test1: print job created for HP LaserJet"}));
  EXPECT_EQ(fax.printed, (std::vector<std::string>{"HP LaserJet|Fax"}));
  EXPECT_FALSE(Exists("/work/" + kName + ".pdf"));
  EXPECT_FALSE(Exists("/work/" + kName + ".tif"));
  EXPECT_EQ(box.files.size(), 1u);
}

TEST_F(FaxStoring, NoPdfAndNoTiffMailMeansNoCopiesAndOnlyThePreview) {
  Setting("boolNoPDFMail", "yes");
  Setting("boolNoTIFFMail", "yes");
  std::vector<std::string> log = Store({Contact("u1", (dir + "/copies; a@firma.de").c_str())});
  // Leaving out the folder copies because of the settings is no failure, so nothing may be logged
  // for the /copies entry.
  EXPECT_TRUE(log.empty()) << log[0];
  EXPECT_FALSE(Exists("/copies/" + kName + ".pdf"));
  ASSERT_EQ(box.files.size(), 1u);
  std::string mail = MailText(0);
  EXPECT_EQ(mail.find("Content-Disposition: attachment"), std::string::npos);
  EXPECT_NE(mail.find("Content-ID: <" + kName + ".png>"), std::string::npos);
}

TEST_F(FaxStoring, PrinterTestOpensAndClosesOrGivesTheCode) {
  EXPECT_EQ(PrinterTest("buero"), 0u);
  EXPECT_EQ(PrinterTest("NullCode"), 0u);
  EXPECT_EQ(PrinterTest("/srv/faxe"), kUnknownPrinter);
  EXPECT_EQ(gOpenPrinters, 0);
}

TEST_F(FaxStoring, CopyFaxToFolderReportsTheFailedCopy) {
  std::string base = dir + "/in/doc.pdf";
  std::ofstream(dir + "/in/doc.pdf") << "p";
  std::ofstream(dir + "/in/doc.tif") << "t";
  EXPECT_EQ(CopyFaxToFolder(&host.ctx, base.c_str(), (dir + "/copies").c_str(), FaxFormatPDF | FaxFormatTIFF), 0u);
  // The TIFF is already there from the call before, and the existing file is reported as 80 rather
  // than replaced.
  EXPECT_EQ(CopyFaxToFolder(&host.ctx, base.c_str(), (dir + "/copies").c_str(), FaxFormatTIFF), 80u);
  EXPECT_EQ(CopyFaxToFolder(&host.ctx, base.c_str(), (dir + "/missing").c_str(), FaxFormatPDF), 3u);
  EXPECT_EQ(CopyFaxToFolder(&host.ctx, (dir + "/in/none.pdf").c_str(), (dir + "/copies").c_str(), FaxFormatPDF), 2u);
  // With no format selected there is nothing to copy, which counts as success even though the
  // target files exist.
  EXPECT_EQ(CopyFaxToFolder(&host.ctx, base.c_str(), (dir + "/copies").c_str(), 0), 0u);
}

}  // namespace
