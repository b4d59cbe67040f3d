// Fax to e-mail read back by python3's email module and libtiff: the gateway address,
// sender, subject and parts of the mail, the headline TIFF it carries, the settings'
// fallbacks and the refusals, and that no temporary file is left.
#include "dialog/dorimex/fax_to_mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "fax/fax.h"
#include "fax/fax_pages.h"
#include "tests/dialog/dorimex/support/dorimex_fixture.h"
#include "tests/dialog/dorimex/support/mail_summary.h"
#include "tests/support/outside_tool.h"

namespace {

// The tests call FaxToMail directly inside a dialog body, so login, number check and result mail
// play no part. Mail runs one request and leaves the return value in result, MailSummary turns the
// written mail into lines that can be compared, and SavedTiff takes the attachment out for a look
// at its pages. SetUp provides a working domain and sender, and each failure test takes away or
// replaces just one of them.
class FaxToMailTest : public DorimexTest {
 protected:
  void SetUp() override {
    // The base class goes first: the settings below are written to the database it sets up.
    DorimexTest::SetUp();
    ORVA_NEED_TOOL("python3");  // reads the mails back
    UserSetting("u-anna", "f2mDomain", "fax.example.net");
    UserSetting("u-anna", "f2mFrom", "faxgw@example.org");
  }
  // Runs FaxToMail for anna; result is what it returned.
  DorimexRun Mail(const JobRequest& request, const std::string& document, const char* target = "0301234567") {
    // The body stores the return value in the member result, as RunBody hands back only the host's
    // view of the run.
    return RunBody([&](DialogContext* ctx) { result = FaxToMail(ctx, "u-anna", target, ctx->Request); }, request,
                   document);
  }
  // The module's log lines (the line name first).
  static std::vector<std::string> Lines(const DorimexRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.log) {
      if (line.rfind("Job1: ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  // The mail's TIFF attachment saved under the test's folder; "" when there is none.
  std::string SavedTiff(const std::string& eml, const std::string& as) {
    for (const std::string& line : MailSummary(eml)) {
      // The name is what follows the last blank: "part: image/tiff attachment faxab12cd.tif" gives
      // faxab12cd.tif. The first such part is used, and a failed save gives "" like a missing one.
      if (line.rfind("part: image/tiff attachment ", 0) != 0) continue;
      std::string name = line.substr(line.rfind(' ') + 1);
      std::string path = dir + "/" + as;
      return MailSaveFile(eml, name, path) ? path : "";
    }
    return "";
  }
  // -1 is neither of the values the tests expect, so a body that did not run cannot pass for a
  // refusal with 0.
  int32_t result = -1;
};

TEST_F(FaxToMailTest, MailsTheHeadlineTiffToTheGateway) {
  DorimexRun run = Mail(NewRequest(), TiffDocument(2));
  EXPECT_EQ(result, 1);
  ASSERT_EQ(run.mails.size(), 1u);
  std::vector<std::string> summary = MailSummary(run.mails[0]);
  // Seven lines must be there before the checks read up to summary[6].
  ASSERT_GE(summary.size(), 7u);
  EXPECT_EQ(summary[0], "from: faxgw@example.org");
  EXPECT_EQ(summary[1], "to: 0301234567@fax.example.net");
  EXPECT_EQ(summary[2], "subject: Internet-Fax Anna A. +49 30 9876");
  EXPECT_EQ(summary[3], "part: multipart/mixed - -");  // the container is the message itself
  EXPECT_EQ(summary[4], "part: text/html - -");
  EXPECT_EQ(summary[5], "text: Bilddaten im Anhang\\n");  // one line; CRLF on the wire
  EXPECT_EQ(summary[6].rfind("part: image/tiff attachment ", 0), 0u) << summary[6];
  // The gateway sees the headline file's own name: "fax" + six characters + ".tif".
  std::string attachment = summary[6].substr(summary[6].rfind(' ') + 1);
  // 3 characters of "fax", 6 variable ones and 4 of ".tif" make 13.
  EXPECT_EQ(attachment.size(), 13u) << attachment;
  EXPECT_EQ(attachment.rfind("fax", 0), 0u) << attachment;
  EXPECT_EQ(attachment.substr(attachment.size() - 4), ".tif") << attachment;

  std::string tiff = SavedTiff(run.mails[0], "sent.tif");
  ASSERT_FALSE(tiff.empty());
  EXPECT_EQ(TIFFPageCount(tiff.c_str()), 2);
  // The headline is drawn at the top of every page, where the document is white.
  Bmp* pages = nullptr;
  int count = TIFFRead(&pages, tiff.c_str());
  ASSERT_EQ(count, 2);
  for (int p = 0; p < count; ++p) {
    int black = 0;
    // Only the top 40 rows are searched, where the document itself has no ink, so black pixels
    // there come from the headline.
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < pages[p].width; ++x) black += !BmpPixelIsWhite(BmpGetPixel(&pages[p], x, y));
    }
    EXPECT_GT(black, 100) << "page " << p;
  }
  // TIFFRead allocates the pages, and the caller has to release them with their count.
  FaxPagesFree(pages, count);
  EXPECT_TRUE(Files(temp).empty());
  EXPECT_TRUE(Lines(run).empty());
}

TEST_F(FaxToMailTest, ConfiguredStationIdStandsInForAMissingTsid) {
  // Without tsid the headline shows f2mTSID; the default subject keeps the empty tsid.
  UserSetting("u-anna", "f2mTSID", "+49 30 9876");
  std::string document = TiffDocument();
  // The request's own tsid is emptied; the setting holds the same text as the tsid of NewRequest,
  // so both mails should show the same headline.
  JobRequest request = NewRequest();
  request.tsid[0] = 0;
  DorimexRun withoutTsid = Mail(request, document);
  DorimexRun withTsid = Mail(NewRequest(), document);
  ASSERT_EQ(withoutTsid.mails.size(), 1u);
  ASSERT_EQ(withTsid.mails.size(), 1u);
  EXPECT_EQ(MailSummary(withoutTsid.mails[0]).at(2), "subject: Internet-Fax Anna A. ");
  std::string a = SavedTiff(withoutTsid.mails[0], "a.tif");
  std::string b = SavedTiff(withTsid.mails[0], "b.tif");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  Bmp* pa = nullptr;
  Bmp* pb = nullptr;
  ASSERT_EQ(TIFFRead(&pa, a.c_str()), 1);
  ASSERT_EQ(TIFFRead(&pb, b.c_str()), 1);
  // Equal sizes are asserted before the memcmp, which takes its length from the first picture and
  // would read past the end of a smaller second one.
  ASSERT_EQ(pa[0].width, pb[0].width);
  ASSERT_EQ(pa[0].height, pb[0].height);
  EXPECT_EQ(memcmp(pa[0].pixels, pb[0].pixels, sizeof(uint32_t) * pa[0].width * pa[0].height), 0);
  FaxPagesFree(pa, 1);
  FaxPagesFree(pb, 1);
}

TEST_F(FaxToMailTest, SubjectSettingAndGlobalFallbacks) {
  // The personal settings from SetUp would win over the global ones, so they are removed first.
  Sql("DELETE FROM config_local");
  Setting("f2mDomain", "gw.example.com");
  Setting("f2mFrom", "global@example.com");
  // The subject is set for the user while domain and sender are global, which shows that each
  // setting is looked up on its own.
  UserSetting("u-anna", "f2mSubject", "Fax von Anna");
  DorimexRun run = Mail(NewRequest(), TiffDocument());
  ASSERT_EQ(run.mails.size(), 1u);
  std::vector<std::string> summary = MailSummary(run.mails[0]);
  ASSERT_GE(summary.size(), 3u);
  EXPECT_EQ(summary[0], "from: global@example.com");
  EXPECT_EQ(summary[1], "to: 0301234567@gw.example.com");
  EXPECT_EQ(summary[2], "subject: Fax von Anna");
}

// Values from the client or the settings never add a header line to the mail.
TEST_F(FaxToMailTest, HeaderValuesKeepToTheirHeader) {
  JobRequest request = NewRequest();
  StrLCopy(request.sourceName, "Anna\r\nBcc: x@evil.example", sizeof request.sourceName);
  StrLCopy(request.tsid, "+49\n30", sizeof request.tsid);
  DorimexRun run = Mail(request, TiffDocument());
  ASSERT_EQ(run.mails.size(), 1u);
  std::vector<std::string> summary = MailSummary(run.mails[0]);
  ASSERT_GE(summary.size(), 3u);
  // Each control character becomes one blank, so CR and LF leave two blanks after Anna and the
  // single LF in the tsid leaves one. The text stays, but inside the subject.
  EXPECT_EQ(summary[2], "subject: Internet-Fax Anna  Bcc: x@evil.example +49 30");
  const struct {
    const char* label;
    const char* value;
    const char* line;
  } kCases[] = {
      {"f2mDomain", "fax.example.net\r\nBcc: x@evil.example", "Job1: error: receiving domain for fax2mail not usable"},
      {"f2mDomain", "fax.example.net x", "Job1: error: receiving domain for fax2mail not usable"},
      {"f2mFrom", "gw@example.org\r\nBcc: x@evil.example", "Job1: error: sender for fax2mail not usable"},
  };
  for (const auto& c : kCases) {
    // The good value has to go before the bad one is stored, so that only the bad one can be
    // found.
    Sql(std::string("DELETE FROM config_local WHERE label = '") + c.label + "'");
    UserSetting("u-anna", c.label, c.value);
    DorimexRun refused = Mail(NewRequest(), TiffDocument());
    EXPECT_EQ(result, 0) << c.line;
    EXPECT_TRUE(refused.mails.empty()) << c.line;
    EXPECT_EQ(Lines(refused), (std::vector<std::string>{c.line}));
    EXPECT_TRUE(Files(temp).empty()) << c.line;
    Sql(std::string("DELETE FROM config_local WHERE label = '") + c.label + "'");
    // A usable value is put back, so the next case can fail only over its own setting.
    UserSetting("u-anna", c.label, std::string(c.label) == "f2mDomain" ? "fax.example.net" : "gw@x.org");
  }
  // A sender with a display name keeps its blanks.
  Sql("DELETE FROM config_local WHERE label = 'f2mFrom'");
  UserSetting("u-anna", "f2mFrom", "Fax Gateway <gw@example.org>");
  DorimexRun named = Mail(NewRequest(), TiffDocument());
  ASSERT_EQ(named.mails.size(), 1u);
  EXPECT_EQ(MailSummary(named.mails[0]).at(0), "from: Fax Gateway <gw@example.org>");
}

TEST_F(FaxToMailTest, TheTargetIsTakenAsItStands) {
  // Separators and '#' stay in the address. Reducing a number to its digits is not done here.
  DorimexRun run = Mail(NewRequest(), TiffDocument(), "+49-30-1234567#1");
  ASSERT_EQ(run.mails.size(), 1u);
  EXPECT_EQ(MailSummary(run.mails[0]).at(1), "to: +49-30-1234567#1@fax.example.net");
}

TEST_F(FaxToMailTest, FailuresSendNothingAndLeaveNoTemporaryFile) {
  const struct {
    const char* label;  // setting removed, or NULL
    bool junk;          // a document that cannot be converted
    const char* line;
  } kCases[] = {
      {"f2mDomain", false, "Job1: error: receiving domain for fax2mail not set"},
      {"f2mFrom", false, "Job1: error: sender for fax2mail not set"},
      {nullptr, true, "Job1: error: can't create temporary tiff file"},
  };
  for (const auto& c : kCases) {
    if (c.label) Sql(std::string("DELETE FROM config_local WHERE label = '") + c.label + "'");
    // In the junk case both settings are in place, so the refusal comes from the document alone,
    // after the settings have passed.
    DorimexRun run = Mail(NewRequest(), c.junk ? JunkDocument() : TiffDocument());
    EXPECT_EQ(result, 0) << c.line;
    EXPECT_TRUE(run.mails.empty()) << c.line;
    EXPECT_EQ(Lines(run), (std::vector<std::string>{c.line}));
    EXPECT_TRUE(Files(temp).empty()) << c.line;
    // The removed setting is restored; otherwise the following case would stop at this one's
    // error.
    if (c.label) UserSetting("u-anna", c.label, std::string(c.label) == "f2mDomain" ? "fax.example.net" : "gw@x.org");
  }
}

TEST_F(FaxToMailTest, TargetsThatWouldAddressAnotherMailboxAreRefused) {
  std::string document = TiffDocument();
  // Each target holds a character with a meaning of its own in an address or header, such as '@',
  // a comma, a quote, a bracket or a line break. It is refused as a whole, not cleaned up and
  // used.
  for (const char* target : {"030@evil.example", "030,x@evil.example", "030;x", "030 <x@evil.example>",
                             "\"030\"", "030(c)", "030\r\nBcc: x@evil.example", "030\t1"}) {
    DorimexRun run = Mail(NewRequest(), document, target);
    EXPECT_EQ(result, 0) << target;
    EXPECT_TRUE(run.mails.empty()) << target;
    ASSERT_EQ(Lines(run).size(), 1u) << target;
    // The text between the two fixed parts is the target and varies, so the start and the end of
    // the message are compared separately.
    EXPECT_EQ(Lines(run)[0].rfind("Job1: error: target number <", 0), 0u);
    EXPECT_NE(Lines(run)[0].find("> not usable as mail address"), std::string::npos);
  }
  EXPECT_TRUE(Files(temp).empty());
}

}  // namespace
