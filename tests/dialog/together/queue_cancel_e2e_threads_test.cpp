// A client's cancel of a queued job against the send of that job, through the built
// modules on one stand-in host: side by side with the dispatcher pass that hands the
// job on, and arriving while the fax is on the line. A job ends sent or cancelled,
// never both, with one journal row and one result mail that say the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "standins/host/host_internal.h"
#include "standins/host/host_together.h"
#include "tests/dialog/together/support/queue_jobs.h"

namespace {

constexpr int kRounds = 20;

class QueueCancel : public QueueJobsTest {
 protected:
  static void SetUpTestSuite() { OpenHost(ORVA_MODULE_DIR); }
  static void TearDownTestSuite() { CloseHost(); }
};

// Whichever comes first, the claim of the pass or the cancel, the other changes nothing.
TEST_F(QueueCancel, CancelBesideThePassThatHandsTheJobOnGivesOneOutcome) {
  SendsGoOut();
  int sent = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string job = "race" + std::to_string(round);
    QueueJob(job);
    size_t mailsBefore = Mails(), sentBefore = SentFaxes();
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
  QueueJob("midway");
  size_t mailsBefore = Mails(), sentBefore = SentFaxes();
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
