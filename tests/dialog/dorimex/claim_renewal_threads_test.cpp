// The renewal of a send's claim runs on a thread of its own beside the dialog: it renews
// the row through the host's database slot while the dialog's thread waits, and a stop
// ends it at once, however long its period.
#include "dialog/dorimex/claim_renewal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/dialog/dorimex/support/dorimex_fixture.h"

namespace {

class ClaimRenewalThreadsTest : public DorimexTest {
 protected:
  // The job's [changed] as the dialog reads it.
  static std::string Changed(DialogContext* ctx) {
    std::string changed = "<none>";
    DbCursor cursor = ctx->DbQuery(ctx, "SELECT * FROM sodramel WHERE guid = 'g1'");
    if (cursor == DbCursorFailed) return changed;
    if (ctx->DbFetch(cursor)) {
      const char* text = ctx->DbGetString(cursor, "changed");
      changed = text ? text : "<null>";
    }
    ctx->DbClose(cursor);
    return changed;
  }
};

constexpr const char kOld[] = "01.01.2020 00:00:00";
constexpr const char kRenew[] = "UPDATE sodramel SET changed = NOW() WHERE guid = 'g1' AND status = 103";

TEST_F(ClaimRenewalThreadsTest, RenewsTheRowWhileTheDialogWaits) {
  Sql(std::string("INSERT INTO sodramel (guid, status, changed) VALUES ('g1', 103, '") + kOld + "')");
  std::string seen;
  DorimexRun run = RunBody(
      [&](DialogContext* ctx) {
        ClaimRenewal renewal;
        ASSERT_EQ(ClaimRenewalStart(&renewal, ctx, "g1", kRenew, 5), 1);
        // Up to 10 s of real time (a busy machine, the thread sanitizer) for a renewal.
        for (int i = 0; i < 1000 && (seen = Changed(ctx)) == kOld; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      },
      NewRequest(), "");
  EXPECT_TRUE(run.result.findings.empty()) << run.result.findings[0];
  EXPECT_EQ(seen, kDorimexNowText);
  EXPECT_EQ(Rows("SELECT changed FROM sodramel", {"changed"}), (std::vector<std::string>{kDorimexNowText}));
}

TEST_F(ClaimRenewalThreadsTest, StopEndsTheRenewalAtOnce) {
  Sql(std::string("INSERT INTO sodramel (guid, status, changed) VALUES ('g1', 103, '") + kOld + "')");
  std::chrono::steady_clock::duration took{};
  RunBody(
      [&](DialogContext* ctx) {
        auto start = std::chrono::steady_clock::now();
        {
          ClaimRenewal renewal;
          ASSERT_EQ(ClaimRenewalStart(&renewal, ctx, "g1", kRenew, 60 * 1000), 1);
        }  // the way out of the send ends it
        took = std::chrono::steady_clock::now() - start;
      },
      NewRequest(), "");
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(Rows("SELECT changed FROM sodramel", {"changed"}), (std::vector<std::string>{kOld}));
}

}  // namespace
