// Queued jobs whose claim nobody holds, through the built modules on one stand-in host:
// a pass whose hand-over fails, a send that ends before the fax is on the line, the
// start-up requeue while a send holds its job, and claims older than a send can last.
// Every job ends due again or with one outcome (one journal row, one mail).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/times.h"
#include "dialog/framework/queue_claim.h"
#include "standins/host/host_internal.h"
#include "tests/dialog/together/support/queue_jobs.h"

namespace {

class QueueClaims : public QueueJobsTest {
 protected:
  static void SetUpTestSuite() { OpenHost(ORVA_MODULE_DIR); }
  static void TearDownTestSuite() { CloseHost(); }

  // Runs the dialog and the sends it started; fails the test on findings.
  static HostDialogResult RunClean(const HostCall& call) {
    HostDialogResult result;
    EXPECT_EQ(HostRunDialog(t->host, call, &result), 1);
    EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    std::vector<HostDialogResult> started = HostWaitStartedDialogs(t->host);
    for (size_t i = startedSeen; i < started.size(); ++i) {
      EXPECT_TRUE(started[i].findings.empty()) << started[i].findings[0];
    }
    startedSeen = started.size();
    lastStarted = started.size() > 0 ? started.back() : HostDialogResult();
    return result;
  }
  static std::vector<std::string> Journal(const std::string& job) {
    return ModuleTestRows(t, "SELECT * FROM dorimex WHERE record = '" + job + "'", {"status"});
  }

  static size_t startedSeen;
  static HostDialogResult lastStarted;
};

size_t QueueClaims::startedSeen = 0;
HostDialogResult QueueClaims::lastStarted;

// The host cannot start the send module: the pass gives the jobs it took back, and the
// next pass hands them on.
TEST_F(QueueClaims, JobsOfAFailedHandOverAreDueAgain) {
  QueueJob("lost1");
  QueueJob("lost2");
  std::string modules = t->host->config.moduleDir;
  std::string empty = t->dir + "/no-modules";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  HostCall pass = Pass();
  pass.module = modules + "/sodramel.zrd";
  t->host->config.moduleDir = empty;
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(t->host, pass, &result), 1);
  t->host->config.moduleDir = modules;
  ASSERT_EQ(result.findings.size(), 2u);  // the host's word on the module it could not load
  for (const std::string& finding : result.findings) {
    EXPECT_EQ(finding.rfind("cannot load " + empty + "/dorimex.zrd", 0), 0u) << finding;
  }
  EXPECT_EQ(JobRow("lost1"), "0|0");
  EXPECT_EQ(JobRow("lost2"), "0|0");

  SendsGoOut();
  size_t mailsBefore = Mails(), sentBefore = SentFaxes();
  RunClean(Pass());
  for (const char* job : {"lost1", "lost2"}) {
    EXPECT_EQ(JobRow(job), "200|268435457") << job;
    EXPECT_EQ(Journal(job).size(), 1u) << job;
  }
  EXPECT_EQ(Mails() - mailsBefore, 2u);
  EXPECT_EQ(SentFaxes() - sentBefore, 2u);
}

// The stored fax is no TIFF: the send ends before the line with the failure, its
// journal row and its mail; a cancel afterwards finds the job finished.
TEST_F(QueueClaims, SendThatCannotReadTheStoredFaxFinishesTheJob) {
  QueueJob("broken");
  std::ofstream(StoredFax("broken"), std::ios::binary | std::ios::trunc) << "no fax in here";
  SendsGoOut();
  size_t mailsBefore = Mails(), sentBefore = SentFaxes();
  RunClean(Pass());
  EXPECT_EQ(lastStarted.status, 500);
  EXPECT_EQ(JobRow("broken"), "500|268435457");
  ExpectOneOutcome("broken", false, mailsBefore, sentBefore, "500");

  HostDialogResult cancel = RunClean(CancelCall("broken"));
  EXPECT_EQ(cancel.status, 211);
  EXPECT_EQ(JobRow("broken"), "500|268435457");
  ExpectOneOutcome("broken", false, mailsBefore, sentBefore, "500");
}

// A restart's pass (requeue flag) runs while the fax is on the line: the send's claim
// is live, so the job is not made due again and goes out once. (The restart's pass
// hands nothing on itself, so that a job made due again is sent only once more, by
// the next pass.)
TEST_F(QueueClaims, StartUpRequeueLeavesTheJobASendHolds) {
  QueueJob("held");
  auto side = std::make_shared<HostSideDialog>();
  side->call = Pass(DialogFlagRequeueUnfinished);
  ModuleTestScript(&side->call.script, {"alloc-limit 0"});
  SendsGoOut();
  t->host->config.startedScript.faxSends.front().whileSending = side;
  size_t mailsBefore = Mails(), sentBefore = SentFaxes();
  RunClean(Pass());
  EXPECT_EQ(lastStarted.status, 200);
  ASSERT_TRUE(side->ran);
  EXPECT_TRUE(side->result.findings.empty()) << side->result.findings[0];
  EXPECT_EQ(JobRow("held"), "200|268435457");

  SendsGoOut();
  RunClean(Pass());
  EXPECT_EQ(JobRow("held"), "200|268435457");
  ExpectOneOutcome("held", true, mailsBefore, sentBefore);
}

// Claims taken longer ago than a send can last belong to no send: the cancel finishes
// such a job and the start-up requeue makes it due again; a live claim stays.
TEST_F(QueueClaims, ClaimOlderThanASendCanLastIsDead) {
  char text[32];
  std::string dead = TimeFormatNumeric(static_cast<Time32>(kModuleTestNow - QueueClaimLifetimeSeconds - 1), text,
                                       sizeof text);
  QueueJob("dead105");
  QueueJob("dead103");
  QueueJob("live");
  ModuleTestSql(t, "UPDATE sodramel SET status = 105, changed = '" + dead + "' WHERE guid = 'g-dead105';"
                   "UPDATE sodramel SET status = 103, repeat_count = 1, changed = '" + dead +
                       "' WHERE guid = 'g-dead103';"
                       "UPDATE sodramel SET status = 103, repeat_count = 1, changed = NOW() WHERE guid = 'g-live';");

  size_t mailsBefore = Mails(), sentBefore = SentFaxes();
  HostDialogResult cancel = RunClean(CancelCall("dead105"));
  EXPECT_EQ(cancel.status, 211);
  EXPECT_EQ(JobRow("dead105"), "201|268435456");
  ExpectOneOutcome("dead105", false, mailsBefore, sentBefore, "201");

  SendsGoOut();
  mailsBefore = Mails();
  RunClean(Pass(DialogFlagRequeueUnfinished));
  EXPECT_EQ(JobRow("dead103"), "200|268435458");
  ExpectOneOutcome("dead103", true, mailsBefore, sentBefore);
  EXPECT_EQ(JobRow("live"), "103|1");
  EXPECT_TRUE(Journal("live").empty());
  ModuleTestSql(t, "DELETE FROM sodramel WHERE guid = 'g-live'");
}

}  // namespace
