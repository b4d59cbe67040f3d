// Two hosts on one database and one spool when something fails: the update that writes
// a sent fax's outcome into its row fails, or a host is killed while its fax is on the
// line. A fax that went out is never sent again, and a dead host's job is taken up (and
// logged) once its claim has gone unrenewed for the claim's lifetime.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "dialog/framework/queue_claim.h"
#include "tests/dialog/together/support/shared_queue_hosts.h"

namespace {

using QueueHostFaults = SharedQueueHosts;

// A's final update of job1 fails once: the outcome is written again, the journal row and
// the mail follow, and B's later pass, with B's clock hours ahead, sends nothing more.
TEST_F(QueueHostFaults, FaxSentOnceWhenItsFinalUpdateFails) {
  std::string fault = "fault 0 1 *[status] = 200, [changed] = NOW()*'g-job1'*\n";
  EXPECT_EQ(Run({"a", PassScenario("sendfax ok", "seed seed.sql\n" + fault), {}, {}}), 0);
  EXPECT_EQ(Run({"b", PassScenario("sendfax ok"), {"--wall-time", WallTimeAhead(4, 1)}, {}}), 0);
  ExpectEachJobSentOnce();
  EXPECT_NE(Logs().find("job g-job1: its outcome 200 is written again in 1000 ms"), std::string::npos) << Logs();
}

// A is killed while both faxes are on the line. B's pass leaves the claims while they are
// younger than a claim's lifetime; once they are older (aged in the database, standing in
// for the wait), B's pass takes them up, logs whose they were and sends each job once.
TEST_F(QueueHostFaults, JobsOfAKilledHostAreSentOnceTheirClaimsDie) {
  pid_t a = Start({"a", PassScenario("sendfax ok hold 60000", "seed seed.sql\n"), {}, {}});
  ASSERT_TRUE(WaitForTranscript("a", "holds the line", 2));
  ASSERT_EQ(kill(a, SIGKILL), 0);
  EXPECT_EQ(Wait(a), -1);
  size_t faxesOfA = SentFaxes();  // captured as they went on the line
  EXPECT_EQ(JobRow("job1"), "103|1");

  EXPECT_EQ(Run({"b1", PassScenario("sendfax ok"), {}, {}}), 0);
  EXPECT_EQ(JobRow("job1"), "103|1");
  EXPECT_EQ(JobRow("job2"), "103|1");
  EXPECT_EQ(SentFaxes(), faxesOfA);

  Sql("UPDATE sodramel SET changed = DATEADD('s', -" + std::to_string(QueueClaimLifetimeSeconds + 1) +
      ", NOW())");
  EXPECT_EQ(Run({"b2", PassScenario("sendfax ok"), {}, {}}), 0);
  std::string logs = Logs();
  for (const char* job : {"job1", "job2"}) {
    EXPECT_EQ(JobRow(job), "200|268435458") << job;
    EXPECT_EQ(JournalRows(job), 1u) << job;
    EXPECT_NE(logs.find(std::string("the pass takes the dead claim on job g-") + job + ": status 103"),
              std::string::npos)
        << logs;
  }
  EXPECT_EQ(SentFaxes() - faxesOfA, 2u);
  EXPECT_EQ(MailSubjects().size(), 2u);
}

}  // namespace
