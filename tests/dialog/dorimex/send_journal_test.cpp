// The send journal: spool files, the transmission report, the journal row and the job
// progress after a sent and a finally failed fax, against the stand-in host's fax
// slots and SQLite database.
#include "dialog/dorimex/send_journal.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "standins/host/host_db.h"
#include "tests/dialog/dorimex/support/dorimex_fixture.h"

namespace {

// Built by the module from the fixture's time and the target number whenever a test passes a null
// name; it names the spool files and fills the row's record column.
const std::string kName = "fax_20240305_140709_(0301234567)";
// ~1709647629 as eight hex digits
const std::string kSortId = "9a18d8f2";

// The lines of the module (the line name first), without those of the host's own fax
// routines, which share the log of the test program.
std::vector<std::string> ModuleLines(const std::vector<std::string>& log) {
  // Kept in logged order, so tests can compare the whole list, including the order of the
  // warnings.
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    if (line.rfind("Job1: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

class SendJournalTest : public DorimexTest {
 protected:
  // Gives one text per row, its columns joined by "|" in the order listed. A NULL reads "<null>"
  // and an empty text leaves nothing between two bars, so the tests can tell the two apart.
  std::vector<std::string> Journal() {
    return Rows("SELECT * FROM dorimex", {"userid", "sortid", "datetime", "client", "account", "clip", "tsid",
                                          "phone_remote", "record", "status"});
  }
  // Runs body with the account of anna on a request and returns the run; progress is
  // the request's progress afterwards.
  DorimexRun Record(const std::function<void(DialogContext*, const AccountRecord*)>& body, const JobRequest& request,
                    const std::string& document, const std::vector<std::string>& script = {}) {
    // Lives in this frame until RunBody returns, so the pointer handed to body stays valid for the
    // whole call.
    AccountRecord account = Anna();
    return RunBody(
        [&](DialogContext* ctx) {
          body(ctx, &account);
          // Taken inside the call, while the context and its request are at hand; the caller's
          // request is const and is not the place to look afterwards.
          progress = ctx->Request->progress;
        },
        request, document, script);
  }
  // Starts at a value that no test expects (they want 0, 2 or 4), so a body that never ran cannot
  // pass.
  int32_t progress = -1;
};

TEST_F(SendJournalTest, SentFaxKeepsFilesReportAndRow) {
  // Checks the constant against the fixture's clock: 1709647629 is 65e7270d in hex, and its
  // complement is 9a18d8f2. A fax one second later gets 9a18d8f1, so sorting these keys upwards
  // puts the newest first.
  ASSERT_EQ(kSortId, [] {
    char key[16];
    snprintf(key, sizeof key, "%08x", ~static_cast<uint32_t>(kDorimexNow));
    return std::string(key);
  }());
  DorimexRun run = Record([](DialogContext* ctx, const AccountRecord* a) { RecordFaxSent(ctx, a, nullptr); },
                          NewRequest(), TiffDocument(2), AllFormats());
  EXPECT_EQ(Files(spool), (std::vector<std::string>{kName + ".pdf", kName + ".png", kName + ".report.pdf",
                                                    kName + ".tif"}));
  // A sent fax leaves the status column NULL; a number there marks a failed one.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"u-anna|" + kSortId + "|" + kDorimexNowText +
                                                 "|client-7|anna.a|0309876|+49 30 9876|0301234567|" + kName +
                                                 "|<null>"}));
  EXPECT_EQ(progress, 4);
  EXPECT_EQ(run.mails.size(), 1u);
  // The mail names the target where the caller's number stands.
  EXPECT_EQ(run.result.callerNumber, "0301234567");
  // A clean run logs nothing of its own, so a conversion warning would show up here.
  EXPECT_TRUE(ModuleLines(run.log).empty());
}

// A name from the caller replaces the built one everywhere: in all four spool files and in the
// row's record, which is how a row finds its files.
TEST_F(SendJournalTest, AGivenNameNamesFilesAndRow) {
  Record([](DialogContext* ctx, const AccountRecord* a) { RecordFaxSent(ctx, a, "0b1e7a"); }, NewRequest(),
         TiffDocument(), AllFormats());
  EXPECT_EQ(Files(spool), (std::vector<std::string>{"0b1e7a.pdf", "0b1e7a.png", "0b1e7a.report.pdf", "0b1e7a.tif"}));
  ASSERT_EQ(Journal().size(), 1u);
  EXPECT_NE(Journal()[0].find("|0b1e7a|<null>"), std::string::npos);
}

// The report the module hands to the host's FaxReportPdf, and the host's slot.
FaxReport gReport;
// Global because the host's slot holds a plain function pointer, which cannot carry a capture.
FaxReportPdfFn gHostReportPdf = nullptr;
int32_t CaptureReportPdf(const FaxReport* report, const void* data, int32_t size, const char* base) {
  // Copies the report, then passes the call on to the host's routine, so the PDF is still written
  // and the module gets the real result.
  gReport = *report;
  return gHostReportPdf(report, data, size, base);
}

TEST_F(SendJournalTest, TheReportCarriesTheTransfer) {
  JobRequest request = NewRequest();
  // Filled with non-zero bytes so that a report that was never captured cannot match the mostly
  // zero expected one.
  memset(&gReport, 0x5A, sizeof gReport);
  int32_t startTime = 0;
  RunBody(
      [&](DialogContext* ctx) {
        ctx->EndCause = 0x3314;
        ctx->FaxRate = 9600;
        ctx->FaxOptions = 1;
        ctx->FaxFormat = 2;
        ctx->FaxPages = 3;
        StrLCopy(ctx->RemoteStationId, "+49 30 1234567", sizeof ctx->RemoteStationId);
        startTime = ctx->StartTime;
        // Must be saved before the slot is replaced; the other way round, CaptureReportPdf would
        // end up calling itself.
        gHostReportPdf = ctx->FaxReportPdf;
        ctx->FaxReportPdf = CaptureReportPdf;
        AccountRecord a = Anna();
        RecordFaxSent(ctx, &a, "r1");
        // Puts the host's routine back before the body ends, so that later calls through this
        // context do not reach the capture.
        ctx->FaxReportPdf = gHostReportPdf;
      },
      request, TiffDocument(), AllFormats());
  FaxReport expected;
  memset(&expected, 0, sizeof expected);  // every byte not named stays 0
  expected.startTime = startTime;
  expected.endTime = static_cast<int32_t>(kDorimexNow);
  StrLCopy(expected.sender, "0309876", sizeof expected.sender);
  StrLCopy(expected.number, "0301234567", sizeof expected.number);
  expected.cause = 0x3314;
  StrLCopy(expected.remoteStationId, "+49 30 1234567", sizeof expected.remoteStationId);
  expected.rate = 9600;
  expected.options = 1;
  expected.format = 2;
  expected.pagesSent = 3;
  StrLCopy(expected.clip, "0309876", sizeof expected.clip);
  // Compares raw bytes, so the space behind each text's terminator has to be zero as well, not
  // just the named fields.
  EXPECT_EQ(memcmp(&gReport, &expected, sizeof expected), 0);
  EXPECT_TRUE(Exists(spool + "r1.report.pdf"));
}

// The row is written all the same, but with an empty record, since there are no files to name. No
// report is asked of the host, no mail goes out and the progress stays 0.
TEST_F(SendJournalTest, WithoutSpoolOnlyTheRowIsWritten) {
  ConfigureSpool(false);
  DorimexRun run = Record([](DialogContext* ctx, const AccountRecord* a) { RecordFaxSent(ctx, a, nullptr); },
                          NewRequest(), TiffDocument(), AllFormats());
  ASSERT_EQ(Journal().size(), 1u);
  EXPECT_NE(Journal()[0].find("|0301234567||<null>"), std::string::npos) << Journal()[0];
  EXPECT_TRUE(Files(spool).empty());
  EXPECT_TRUE(run.mails.empty());
  EXPECT_EQ(progress, 0);
  for (const std::string& line : HostTranscript(host)) EXPECT_EQ(line.find("FaxReportPdf"), std::string::npos);
}

TEST_F(SendJournalTest, ADocumentTheHostCannotConvertStillGetsItsRow) {
  DorimexRun run = Record([](DialogContext* ctx, const AccountRecord* a) { RecordFaxSent(ctx, a, nullptr); },
                          NewRequest(), JunkDocument());
  EXPECT_EQ(ModuleLines(run.log), (std::vector<std::string>{"Job1: warning: can't convert data to PDF file",
                                               "Job1: warning: can't convert data to TIFF file",
                                               "Job1: warning: can't convert data to PNG file"}));
  bool askedSff = false;
  for (const std::string& line : HostTranscript(host)) {
    // The blank after the 1 keeps a longer number such as 10 from matching, and the |= keeps a hit
    // from an earlier line.
    askedSff |= line.find("FaxDataToFiles") != std::string::npos && line.find("wanted 1 ") != std::string::npos;
  }
  EXPECT_TRUE(askedSff);
  ASSERT_EQ(Journal().size(), 1u);
  // The record carries the built name even though every conversion failed, so a name in the row
  // does not prove that files exist.
  EXPECT_NE(Journal()[0].find("|" + kName + "|<null>"), std::string::npos);
}

TEST_F(SendJournalTest, AFailedInsertIsLoggedWithItsStatement) {
  // The star lets the pattern match whatever columns and values follow, so only the insert into
  // this table is hit.
  HostDbInjectFault(HostDatabase(host), "INSERT INTO [dorimex]*", 0, -1);
  DorimexRun run = Record([](DialogContext* ctx, const AccountRecord* a) { RecordFaxSent(ctx, a, "x1"); },
                          NewRequest(), TiffDocument(), AllFormats());
  std::vector<std::string> lines = ModuleLines(run.log);
  ASSERT_EQ(lines.size(), 1u);
  // Compares just the beginning, which shows that the statement is logged without repeating all
  // its values here.
  EXPECT_EQ(lines[0].rfind("Job1: ODBC error: INSERT INTO [dorimex] (", 0), 0u) << lines[0];
  EXPECT_EQ(run.mails.size(), 1u);  // the mail still goes out
}

// Pasted in unescaped, the quote after the O would end the text early and the rest would be read
// as SQL. The field has to come back exactly as it was sent.
TEST_F(SendJournalTest, QuotesInRequestFieldsStayData) {
  JobRequest request = NewRequest();
  StrLCopy(request.tsid, "O'Brien'); DELETE FROM dorimex; --", sizeof request.tsid);
  Record([](DialogContext* ctx, const AccountRecord* a) { RecordFaxSent(ctx, a, "q1"); }, request, TiffDocument());
  EXPECT_EQ(Rows("SELECT tsid FROM dorimex", {"tsid"}),
            (std::vector<std::string>{"O'Brien'); DELETE FROM dorimex; --"}));
}

// Differs from a sent fax in four ways: no report file, 602 in the status column, progress 2 and
// no mail, since mailing a failure is left to MailFaxNotSent.
TEST_F(SendJournalTest, FinallyFailedJobKeepsFilesAndStatusRow) {
  DorimexRun run =
      Record([](DialogContext* ctx, const AccountRecord* a) { RecordFaxFailed(ctx, a, 602, nullptr); },
             NewRequest(), TiffDocument(), AllFormats());
  EXPECT_EQ(Files(spool), (std::vector<std::string>{kName + ".pdf", kName + ".png", kName + ".tif"}));
  EXPECT_EQ(Journal(), (std::vector<std::string>{"u-anna|" + kSortId + "|" + kDorimexNowText +
                                                 "|client-7|anna.a|0309876|+49 30 9876|0301234567|" + kName +
                                                 "|602"}));
  EXPECT_EQ(progress, 2);
  EXPECT_TRUE(run.mails.empty());
}

TEST_F(SendJournalTest, FinallyFailedWithoutSpoolWritesTheStatusRow) {
  ConfigureSpool(false);
  Record([](DialogContext* ctx, const AccountRecord* a) { RecordFaxFailed(ctx, a, 604, "g1"); }, NewRequest(),
         TiffDocument());
  ASSERT_EQ(Journal().size(), 1u);
  // The given name "g1" is not stored: without a spool the record stays empty, and 604 follows
  // directly behind it.
  EXPECT_NE(Journal()[0].find("|0301234567||604"), std::string::npos) << Journal()[0];
}

// Only bit 0x10, the finished job, makes a row: 0x14 and 0x10 have it, while 0x04 and 0x0C
// (repeated later) do not. A job that is tried again thus gets no row for each attempt.
TEST_F(SendJournalTest, FailureMailJournalsOnlyFinishedJobs) {
  const struct {
    uint32_t options;
    size_t rows;
  } kCases[] = {{0x04, 0}, {0x0C, 0}, {0x14, 1}, {0x10, 1}};
  for (const auto& c : kCases) {
    // Clears the row of the case before, so that the count belongs to this case alone.
    Sql("DELETE FROM dorimex");
    JobRequest request = NewRequest();
    request.options = c.options;
    Record([](DialogContext* ctx, const AccountRecord* a) { MailFaxNotSent(ctx, a, 602, "m1"); }, request,
           TiffDocument());
    EXPECT_EQ(Journal().size(), c.rows) << std::hex << c.options;
  }
}

TEST_F(SendJournalTest, FailureMailLeavesNothingInTheTemporaryFolder) {
  JobRequest request = NewRequest();
  // The last attempt with a mail wanted, so both the journal and the mail need converted files in
  // this one call.
  request.options = 0x14;
  DorimexRun run = Record([](DialogContext* ctx, const AccountRecord* a) { MailFaxNotSent(ctx, a, 603, nullptr); },
                          request, TiffDocument(), AllFormats());
  EXPECT_EQ(run.mails.size(), 1u);
  // The message is built only when the check fails, so the index is never applied to an empty
  // list.
  EXPECT_TRUE(Files(temp).empty()) << Files(temp)[0];
}

}  // namespace
