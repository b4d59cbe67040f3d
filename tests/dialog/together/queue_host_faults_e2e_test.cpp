// Two hosts on one database and one spool when something fails: the update that writes
// a sent fax's outcome into its row fails, or a host is killed while its faxes are on the
// line. A fax that went out is never sent again, and a dead host's job is taken up (and
// logged) once its claim has gone unrenewed for the claim's lifetime.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "dialog/framework/queue_claim.h"
#include "tests/dialog/together/support/shared_queue_hosts.h"

namespace {

using QueueHostFaults = SharedQueueHosts;

// A pass of a host that starts up: jobs left in progress are made due again first.
const std::string kRestartPass = "module sodramel.zrd\n[call]\nflags 0x20000000\n[started-script]\nsendfax ok\n";

// A's final update of job1 fails once: the outcome is written again, the journal row and
// the mail follow, and B's later pass, with B's clock hours ahead, sends nothing more.
TEST_F(QueueHostFaults, FaxSentOnceWhenItsFinalUpdateFails) {
  std::string fault = "fault 0 1 *[status] = 200, [changed] = NOW()*'g-job1'*\n";
  EXPECT_EQ(Run({"a", PassScenario("sendfax ok", "seed seed.sql\n" + fault), {}, {}}), 0);
  EXPECT_EQ(Run({"b", PassScenario("sendfax ok"), {"--wall-time", WallTimeAhead(4, 1)}, {}}), 0);
  ExpectEachJobSentOnce();
  EXPECT_NE(Logs().find("job g-job1: its outcome 200 is written again in 1000 ms"), std::string::npos) << Logs();
}

// A's final update of job1 keeps failing and the host ends the dialog meanwhile: the
// tries end at once (no wait of up to an hour), the failure is logged, and the row still
// shows the claim, so the outcome is neither journalled nor mailed.
TEST_F(QueueHostFaults, FinalUpdateTriesEndWhenTheDialogIsToStop) {
  std::string fault = "fault 0 -1 *[status] = 200, [changed] = NOW()*'g-job1'*\n";
  pid_t a = Start({"a", PassScenario("sendfax ok\nabort after 1500", "seed seed.sql\n" + fault)});
  EXPECT_EQ(WaitWithin(a, 10000), 0);
  EXPECT_NE(Logs().find("job g-job1: its outcome 200 could not be written into its row, given up: the dialog is "
                        "to stop"),
            std::string::npos)
      << Logs();
  EXPECT_EQ(JobRow("job1"), "103|1");
  EXPECT_EQ(JournalRows("job1"), 0u);
}

// A is killed while its three faxes are on the line. A restart's pass on B leaves the
// claims while they are younger than a claim's lifetime; once they are older (aged in the
// database, standing in for the wait), the cancel, the pass and the start-up requeue each
// take one dead claim up and log whose it was, and each job has one outcome.
TEST_F(QueueHostFaults, JobsOfAKilledHostAreTakenUpOnceTheirClaimsDie) {
  std::ofstream(faxOut + "/job3.tif", std::ios::binary) << ReadFileBytes(faxOut + "/job1.tif");
  Sql("INSERT INTO sodramel (guid, status, options, filename, source, target, auth_type, userid, account, email, "
      "repeat_count, repeat_max, repeat_timeout) VALUES ('g-job3', 0, 38, 'job3', '0309876', '0301234567', 1, "
      "'u-anna', 'anna.a', 'anna@example.org', 0, 3, 10)");
  pid_t a = Start({"a", PassScenario("sendfax ok hold 60000", "seed seed.sql\n")});
  ASSERT_TRUE(WaitForTranscript("a", "holds the line", 3));
  ASSERT_EQ(kill(a, SIGKILL), 0);
  EXPECT_EQ(Wait(a), -1);
  const size_t faxesOfA = SentFaxes();  // captured as they went on the line

  EXPECT_EQ(Run({"b1", kRestartPass}), 0);
  for (const char* job : {"job1", "job2", "job3"}) EXPECT_EQ(JobRow(job), "103|1") << job;

  const std::string aged = "UPDATE sodramel SET changed = DATEADD('s', -" +
                           std::to_string(QueueClaimLifetimeSeconds + 1) + ", NOW()) WHERE guid ";
  Sql(aged + "IN ('g-job1', 'g-job2')");
  EXPECT_EQ(Run({"b2", CancelScenario("job2")}), 0);
  EXPECT_EQ(Run({"b3", PassScenario("sendfax ok")}), 0);
  EXPECT_EQ(JobRow("job3"), "103|1");
  Sql(aged + "= 'g-job3'");
  EXPECT_EQ(Run({"b4", kRestartPass}), 0);

  std::string logs = Logs();
  for (const char* taken : {"the cancel takes the dead claim on job g-job2: status 103",
                            "the pass takes the dead claim on job g-job1: status 103",
                            "the start-up requeue takes the dead claim on job g-job3: status 103"}) {
    EXPECT_NE(logs.find(std::string(taken) + ", last renewed "), std::string::npos) << taken << "\n" << logs;
  }
  EXPECT_NE(logs.find(", job of anna.a"), std::string::npos) << logs;
  EXPECT_EQ(JobRow("job1"), "200|268435458");
  EXPECT_EQ(JobRow("job2"), "201|268435457");
  EXPECT_EQ(JobRow("job3"), "200|268435458");
  for (const char* job : {"job1", "job2", "job3"}) EXPECT_EQ(JournalRows(job), 1u) << job;
  EXPECT_EQ(SentFaxes() - faxesOfA, 2u);
  EXPECT_EQ(MailSubjects().size(), 3u);
}

}  // namespace
