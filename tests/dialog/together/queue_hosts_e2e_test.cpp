// Two hosts on one database and one spool, as an installation has them: while host A's
// sends are on the line, host B runs a pass and a cancel with its clock hours ahead or
// in another zone. Claims are judged in the database's time and renewed by their sends,
// so each job goes out once (one fax, one journal row, one mail) and the cancel is
// refused as "being sent".
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/dialog/together/support/shared_queue_hosts.h"

namespace {

// How long each of A's sends stays on the line: long enough for B to start and run its
// statements while both of A's faxes are out, on a machine whose cores are all busy.
const char kHeldSend[] = "sendfax ok hold 3000";
const char kOnTheLine[] = "holds the line";

using QueueHosts = SharedQueueHosts;

TEST_F(QueueHosts, HostWithItsClockAheadNeitherSendsNorCancelsAJobBeingSent) {
  pid_t a = Start({"a", PassScenario(kHeldSend, "seed seed.sql\n"), {}, {}});
  ASSERT_TRUE(WaitForTranscript("a", kOnTheLine, 2));
  // B's clock is 4 h 1 min ahead: its pass and the cancel of job1 run side by side.
  std::ofstream(dir + "/b-cancel.scenario") << CancelScenario("job1");
  EXPECT_EQ(Run({"b", PassScenario("sendfax ok"), {"--wall-time", WallTimeAhead(4, 1), "--together"}, {},
                 {dir + "/b-cancel.scenario"}}),
            0);
  EXPECT_EQ(Wait(a), 0);
  ExpectEachJobSentOnce();
  EXPECT_NE(Logs().find("job g-job1 is being sent or has moved on: not cancelled"), std::string::npos) << Logs();
}

TEST_F(QueueHosts, HostsInZonesApartSendEachJobOnce) {
  pid_t a = Start({"a", PassScenario(kHeldSend, "seed seed.sql\n"), {}, {"TZ=America/New_York"}});
  ASSERT_TRUE(WaitForTranscript("a", kOnTheLine, 2));
  EXPECT_EQ(Run({"b", PassScenario("sendfax ok"), {}, {"TZ=UTC"}}), 0);
  EXPECT_EQ(Wait(a), 0);
  ExpectEachJobSentOnce();
}

}  // namespace
