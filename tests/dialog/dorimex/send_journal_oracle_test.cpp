// The result mails of the fax-send module read back by python3's email module: which
// requests get a mail, which files it carries, and how it names the user.
#include "dialog/dorimex/send_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "tests/dialog/dorimex/support/dorimex_fixture.h"
#include "tests/dialog/dorimex/support/mail_summary.h"
#include "tests/support/outside_tool.h"

namespace {

// The name expected when the caller passes no name of its own: date 2024-03-05, time 14:07:09 and
// the target number in brackets. Mails add ".png", ".pdf", ".tif" and ".report.pdf" to it.
const std::string kName = "fax_20240305_140709_(0301234567)";

// Sent and NotSent each run one module call inside RunBody and hand back the run, whose mails the
// tests then read through MailSummary and MailFileNames. Python does that reading, so SetUp asks
// for it after the base fixture is in place.
class ResultMailTest : public DorimexTest {
 protected:
  void SetUp() override {
    DorimexTest::SetUp();
    ORVA_NEED_TOOL("python3");  // reads the mails back
  }
  // The null name makes the module build the file name itself, which is why the tests can expect
  // kName.
  DorimexRun Sent(const JobRequest& request, const std::string& document, const std::vector<std::string>& script) {
    return RunBody(
        [](DialogContext* ctx) {
          AccountRecord a = Anna();
          RecordFaxSent(ctx, &a, nullptr);
        },
        request, document, script);
  }
  // The document and the script are fixed, so that only the request and the status decide the
  // outcome. The name "queued-name" must not turn up on the attached files: they are named anew,
  // as kName.
  DorimexRun NotSent(const JobRequest& request, JobStatus status) {
    return RunBody(
        [status](DialogContext* ctx) {
          AccountRecord a = Anna();
          MailFaxNotSent(ctx, &a, status, "queued-name");
        },
        request, TiffDocument(), AllFormats());
  }
};

// The lines of a mail that tests compare: addresses, subject and files.
std::vector<std::string> Head(const std::string& eml) {
  std::vector<std::string> head;
  for (const std::string& line : MailSummary(eml)) {
    // rfind with start 0 can match only at the very beginning, so this is a prefix test; a "to: "
    // further along in a line does not count.
    if (line.rfind("to: ", 0) == 0 || line.rfind("subject: ", 0) == 0) head.push_back(line);
  }
  return head;
}

// Looks at one summary line at a time, so a text that spans two of them is not found.
bool BodyHas(const std::string& eml, const std::string& text) {
  for (const std::string& line : MailSummary(eml)) {
    if (line.rfind("text: ", 0) == 0 && line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(ResultMailTest, SentMailCarriesTheFilesAndTheReport) {
  DorimexRun run = Sent(NewRequest(), TiffDocument(), AllFormats());
  ASSERT_EQ(run.mails.size(), 1u);
  EXPECT_EQ(Head(run.mails[0]),
            (std::vector<std::string>{"to: anna@example.org", "subject: Fax versandt an 0301234567"}));
  // The comparison fixes the order of the attachments as well as their names: picture, PDF, TIFF,
  // then the report.
  EXPECT_EQ(MailFileNames(run.mails[0]), (std::vector<std::string>{kName + ".png", kName + ".pdf", kName + ".tif",
                                                                   kName + ".report.pdf"}));
  EXPECT_TRUE(BodyHas(run.mails[0], "anna.a (192.0.2.7)"));
}

// The bit 0x02 decides as soon as a request of version 18 or later has options: 0x22 contains it
// and mails, 0x20 and 0x04 lack it and do not. Version 17 with 0x20 mails all the same, because
// its options are not looked at.
TEST_F(ResultMailTest, SentMailOnlyWhereTheRequestAsksForIt) {
  const struct {
    int32_t version;
    uint32_t options;
    const char* email;
    size_t mails;
  } kCases[] = {
      {32, 0x20, "anna@example.org", 0},  // queued without "mail on success"
      {32, 0x00, "anna@example.org", 1},  // no options: always
      {32, 0x22, "anna@example.org", 1},
      {18, 0x04, "anna@example.org", 0},
      {17, 0x20, "anna@example.org", 1},  // options count from version 18 on
      {32, 0x02, "", 0},                  // no address
  };
  std::string document = TiffDocument();
  for (const auto& c : kCases) {
    // A fresh request for each case keeps the version, options and address of the case before out
    // of this one.
    JobRequest request = NewRequest();
    request.version = c.version;
    request.options = c.options;
    StrLCopy(request.email, c.email, sizeof request.email);
    DorimexRun run = Sent(request, document, {});
    // std::hex follows the version in the stream, so a failure shows the version in decimal and
    // the options in hex.
    EXPECT_EQ(run.mails.size(), c.mails) << c.version << " " << std::hex << c.options;
    EXPECT_EQ(Rows("SELECT record FROM dorimex", {"record"}).size(), 1u);  // always journaled
    // Without this the next case would count two rows and fail the check for exactly one.
    Sql("DELETE FROM dorimex");
  }
}

// Each setting drops one attachment, while the spool still holds all four files: picture, PDF,
// TIFF and report.
TEST_F(ResultMailTest, SettingsTakeFilesOutOfTheMailButNotOutOfTheSpool) {
  const struct {
    const char* label;
    std::vector<std::string> files;
  } kCases[] = {
      {"boolNoReportMail", {kName + ".png", kName + ".pdf", kName + ".tif"}},
      {"boolNoPDFMail", {kName + ".png", kName + ".tif", kName + ".report.pdf"}},
      {"boolNoTIFFMail", {kName + ".png", kName + ".pdf", kName + ".report.pdf"}},
      {"boolNoPNGMail", {kName + ".pdf", kName + ".tif", kName + ".report.pdf"}},
  };
  std::string document = TiffDocument();
  for (const auto& c : kCases) {
    // Each case starts with an empty spool, so that its document keeps the plain name.
    for (const std::string& file : Files(spool)) unlink((spool + file).c_str());
    // Settings would otherwise add up, and the second case would miss the report as well as the
    // PDF.
    Sql("DELETE FROM config");
    Setting(c.label, "yes");
    DorimexRun run = Sent(NewRequest(), document, AllFormats());
    // An assertion that stops the test, because the next line indexes the first mail and must not
    // run on an empty list.
    ASSERT_EQ(run.mails.size(), 1u) << c.label;
    EXPECT_EQ(MailFileNames(run.mails[0]), c.files) << c.label;
    EXPECT_EQ(Files(spool).size(), 4u) << c.label;
  }
}

// With version 16 and no client address the body shows the login "anna" in place of the account
// "anna.a", and the brackets after it stay empty.
TEST_F(ResultMailTest, OldRequestWithoutAddressNamesTheLoginUser) {
  JobRequest request = NewRequest();
  request.version = 16;
  request.ip = 0;
  DorimexRun run = Sent(request, TiffDocument(), AllFormats());
  ASSERT_EQ(run.mails.size(), 1u);
  // The doubled backslash looks for a backslash and an n, the way the summary writes a line break,
  // while the tab is a real one.
  EXPECT_TRUE(BodyHas(run.mails[0], "\\n\tanna ()\\n"));
}

TEST_F(ResultMailTest, DocumentTheHostCannotConvertIsMailedWithoutFiles) {
  DorimexRun run = Sent(NewRequest(), JunkDocument(), {});
  ASSERT_EQ(run.mails.size(), 1u);
  // Not even the transmission report is attached here, yet the mail itself still goes out.
  EXPECT_TRUE(MailFileNames(run.mails[0]).empty());
}

// Bits 0x08 and 0x10 are set aside before asking whether the client gave options: 0x10 alone
// counts as none and mails, 0x30 leaves 0x20 and does not. With 0x40 the mail needs 0x10 too: 0x44
// stays silent, 0x54 and 0x50 mail.
TEST_F(ResultMailTest, FailureMailOnlyWhereTheRequestAsksForIt) {
  const struct {
    int32_t version;
    uint32_t options;
    const char* email;
    size_t mails;
  } kCases[] = {
      {32, 0x04, "anna@example.org", 1}, {32, 0x44, "anna@example.org", 0},  // 0x40 waits for the last one
      {32, 0x54, "anna@example.org", 1}, {32, 0x50, "anna@example.org", 1},
      {32, 0x20, "anna@example.org", 0}, {32, 0x00, "anna@example.org", 1},
      {16, 0x20, "anna@example.org", 1}, {32, 0x04, "", 0},
      // The module's own bits are no client options: without options every failure mails.
      {32, 0x10, "anna@example.org", 1}, {32, 0x08, "anna@example.org", 1},
      {32, 0x30, "anna@example.org", 0}, {32, 0x28, "anna@example.org", 0},
  };
  for (const auto& c : kCases) {
    JobRequest request = NewRequest();
    request.version = c.version;
    request.options = c.options;
    StrLCopy(request.email, c.email, sizeof request.email);
    DorimexRun run = NotSent(request, 602);
    EXPECT_EQ(run.mails.size(), c.mails) << c.version << " " << std::hex << c.options;
  }
  // Checked after all cases, so it covers the failures that sent no mail too.
  EXPECT_TRUE(Files(temp).empty());
}

// 0x0C is 0x04 with 0x08, a job that will be repeated; 0x14 is 0x04 with 0x10, the last attempt.
// The second subject has two spaces before its bracket, and the comparison is exact.
TEST_F(ResultMailTest, FailureMailNamesTheAttemptAndCarriesNewlyNamedFiles) {
  const struct {
    uint32_t options;
    const char* subject;
  } kCases[] = {
      {0x0C, "subject: Fax nicht versandt an 0301234567 [Wird wiederholt]"},
      {0x14, "subject: Fax nicht versandt an 0301234567  [Letzter Versuch]"},
  };
  for (const auto& c : kCases) {
    JobRequest request = NewRequest();
    request.options = c.options;
    DorimexRun run = NotSent(request, 602);
    ASSERT_EQ(run.mails.size(), 1u);
    EXPECT_EQ(Head(run.mails[0]), (std::vector<std::string>{"to: anna@example.org", c.subject}));
    // A failed fax has no transmission report, so three files are attached and not four.
    EXPECT_EQ(MailFileNames(run.mails[0]),
              (std::vector<std::string>{kName + ".png", kName + ".pdf", kName + ".tif"}));
    EXPECT_TRUE(BodyHas(run.mails[0], "Letzter Status: Gegenstelle besetzt."));
  }
  EXPECT_TRUE(Files(temp).empty());
}

}  // namespace
