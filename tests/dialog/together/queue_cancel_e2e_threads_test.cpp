// A client's cancel of a queued job against the send of that job, through the built
// modules on one stand-in host: side by side with the dispatcher pass that hands the
// job on, and arriving while the fax is on the line. A job ends sent or cancelled,
// never both, with one journal row and one result mail that say the same.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/strings.h"
#include "fax/fax.h"
#include "standins/host/host_internal.h"
#include "standins/host/host_together.h"
#include "tests/common/support/folder_files.h"
#include "tests/common/support/temp_folder.h"
#include "tests/dialog/dorimex/support/mail_summary.h"
#include "tests/dialog/module_support/module_test_host.h"
#include "tests/support/outside_tool.h"

namespace {

// Set before main, so that the first clock reading of every copy of the clock (the
// program's and each module's) finds it.
const bool kSameSecond = setenv("ORVA_TEST_WALL_TIME", std::to_string(kModuleTestNow).c_str(), 1) == 0;

constexpr int kRounds = 20;

std::string MailSubject(const std::string& mail) {
  for (const std::string& line : MailSummary(mail)) {
    if (line.rfind("subject: ", 0) == 0) return line;
  }
  return "no subject in " + mail;
}

// One host for the whole program: a loaded module finds its profile once per process.
class QueueCancel : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kSameSecond);
    t = new ModuleTestHost;
    ModuleTestOpen(t, "", false, ORVA_MODULE_DIR);
    ModuleTestSql(t, "INSERT INTO account VALUES ('u-anna', 'anna.a', 'anna', 'Geheim1', 'yes', '', '', '');"
                     "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '0');");
    Bmp page;
    ASSERT_EQ(BmpInit(&page, 1728, 400, BmpWhite), 1);
    for (int y = 100; y < 140; ++y) {
      for (int x = 200; x < 1500; ++x) BmpSetPixel(&page, x, y, BmpBlack);
    }
    document = t->dir + "/page.tif";
    EXPECT_EQ(TIFFWrite(document.c_str(), &page, 1), 1);
    BmpFree(&page);
  }
  static void TearDownTestSuite() {
    ModuleTestClose(t);
    delete t;
  }
  void TearDown() override { t->host->config.startedScript = HostScript(); }

  std::string Out(const std::string& sub) { return t->dir + "/out/" + sub; }
  // A job of anna in the send queue, due now, with its stored fax: guid "g-<job>", file
  // name <job>, mails on success and on failure.
  void QueueJob(const std::string& job) {
    std::ofstream(HostGetConfig(t->host).faxOutDir + "/" + job + ".tif", std::ios::binary) << ReadFileBytes(document);
    ModuleTestSql(t, "INSERT INTO sodramel (guid, status, options, filename, source, target, auth_type, userid, "
                      "account, email, repeat_count, repeat_max, repeat_timeout) VALUES ('g-" + job + "', 0, 38, '" +
                          job + "', '0309876', '0301234567', 1, 'u-anna', 'anna.a', 'anna@example.org', 0, 3, 10);");
  }
  // anna's cancel of the queued job, asking for failure mails (JobOptions 0x224).
  static HostCall CancelCall(const std::string& job) {
    HostCall cancel;
    cancel.module = "dorimex.zrd";
    cancel.isRequest = true;
    cancel.lineName = "Cancel";
    JobRequest& r = cancel.request.fields;
    r.version = 32;
    r.authType = JobAuthPassword;
    r.options = 0x224;
    StrLCopy(r.user, "anna", sizeof r.user);
    StrLCopy(r.pass, "Geheim1", sizeof r.pass);
    StrLCopy(r.email, "anna@example.org", sizeof r.email);
    StrLCopy(r.guid, ("g-" + job).c_str(), sizeof r.guid);
    return cancel;
  }
  static HostCall Pass() {
    HostCall pass;
    pass.module = "sodramel.zrd";
    pass.lineName = "Queue";
    pass.callType = 0;
    return pass;
  }
  // The far end of every send the pass starts: the fax goes out.
  void SendsGoOut() {
    t->host->config.startedScript = HostScript();
    ModuleTestScript(&t->host->config.startedScript, {"sendfax ok"});
  }
  std::string JobRow(const std::string& job) {
    std::vector<std::string> rows =
        ModuleTestRows(t, "SELECT * FROM sodramel WHERE guid = 'g-" + job + "'", {"status", "repeat_count"});
    return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
  }
  // The job's one outcome: its journal rows, and the mails and sent faxes since the
  // counts given.
  void ExpectOneOutcome(const std::string& job, bool sent, size_t mailsBefore, size_t sentBefore) {
    EXPECT_EQ(ModuleTestRows(t, "SELECT * FROM dorimex WHERE record = '" + job + "'", {"record"}),
              std::vector<std::string>{job});
    std::vector<std::string> mails = FolderFiles(Out("mail"));
    ASSERT_EQ(mails.size() - mailsBefore, 1u);
    std::string subject = MailSubject(Out("mail") + "/" + mails.back());
    EXPECT_EQ(subject.rfind(sent ? "subject: Fax versandt an" : "subject: Fax nicht versandt an", 0), 0u)
        << subject;
    EXPECT_EQ(FolderFiles(Out("sent")).size() - sentBefore, sent ? 1u : 0u);
  }

  static ModuleTestHost* t;
  static std::string document;
};

ModuleTestHost* QueueCancel::t = nullptr;
std::string QueueCancel::document;

// Whichever comes first, the claim of the pass or the cancel, the other changes nothing.
TEST_F(QueueCancel, CancelBesideThePassThatHandsTheJobOnGivesOneOutcome) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  SendsGoOut();
  int sent = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string job = "race" + std::to_string(round);
    QueueJob(job);
    size_t mailsBefore = FolderFiles(Out("mail")).size(), sentBefore = FolderFiles(Out("sent")).size();
    std::vector<HostDialogResult> results;
    ASSERT_EQ(HostRunDialogsTogether(t->host, {Pass(), CancelCall(job)}, &results), 1);
    std::vector<HostDialogResult> started = HostWaitStartedDialogs(t->host);
    for (const HostDialogResult& result : results) EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    for (const HostDialogResult& result : started) EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    EXPECT_EQ(results[1].status, 211);  // the client hears the job's status

    std::string row = JobRow(job);
    ASSERT_TRUE(row == "200|268435457" || row == "201|268435456") << row;
    bool wentOut = row[2] == '0';
    sent += wentOut;
    ExpectOneOutcome(job, wentOut, mailsBefore, sentBefore);
  }
  RecordProperty("sent", sent);
  RecordProperty("cancelled", kRounds - sent);
}

// The cancel arrives while the fax is on the line: the send is under way, so the cancel
// changes nothing and the job ends sent.
TEST_F(QueueCancel, CancelWhileTheFaxIsOnTheLineChangesNothing) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  QueueJob("midway");
  size_t mailsBefore = FolderFiles(Out("mail")).size(), sentBefore = FolderFiles(Out("sent")).size();
  auto side = std::make_shared<HostSideDialog>();
  side->call = CancelCall("midway");
  SendsGoOut();
  t->host->config.startedScript.faxSends.front().whileSending = side;
  size_t startedBefore = HostWaitStartedDialogs(t->host).size();
  HostDialogResult pass;
  ASSERT_EQ(HostRunDialog(t->host, Pass(), &pass), 1);
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(t->host);
  ASSERT_EQ(started.size() - startedBefore, 1u);
  EXPECT_EQ(started.back().status, 200);

  ASSERT_TRUE(side->ran);
  EXPECT_TRUE(side->result.findings.empty()) << side->result.findings[0];
  EXPECT_EQ(side->result.status, 211);
  EXPECT_EQ(JobRow("midway"), "200|268435457");
  ExpectOneOutcome("midway", true, mailsBefore, sentBefore);
}

}  // namespace
