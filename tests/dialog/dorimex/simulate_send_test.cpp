// The simulated transfer of the test mode, on a bare context record under the virtual
// clock: the busy share, the dialling and transfer seconds counted in progress and
// AliveTime, the status while "transmitting", and the end on an abort.
#include "dialog/dorimex/direct_send.h"

#include <gtest/gtest.h>
#include <string.h>

#include "platform/clock.h"

namespace {

constexpr int64_t kNow = 1709647629;

class SimulateSendTest : public testing::Test {
 protected:
  void SetUp() override {
    PlatformUseVirtualClock(kNow, 0);
    memset(&ctx, 0, sizeof ctx);
    memset(&request, 0, sizeof request);
    ctx.Request = &request;
  }
  void TearDown() override { PlatformUseRealClock(); }
  // Runs the simulation with the seed; *elapsed gets the virtual milliseconds spent.
  int32_t Simulate(uint32_t seed, int32_t contentSize, uint64_t* elapsed) {
    memset(&request, 0, sizeof request);
    request.contentSize = contentSize;
    ctx.EndCause = 0;
    ctx.AliveTime = 0;
    uint64_t before = PlatformTickMs();
    int32_t sent = SimulateSendSeeded(&ctx, &request, seed);
    *elapsed = PlatformTickMs() - before;
    return sent;
  }
  DialogContext ctx;
  JobRequest request;
};

TEST_F(SimulateSendTest, OneInTenIsBusyTheRestDialsAndTransmits) {
  constexpr int32_t kSize = 40000;  // 9 to 12 s at 3300 to 4299 bytes a second
  int busy = 0;
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    uint64_t elapsed = 0;
    int64_t start = PlatformWallSeconds();
    if (!Simulate(seed, kSize, &elapsed)) {
      ++busy;
      EXPECT_EQ(ctx.EndCause, 0x3491);
      EXPECT_EQ(elapsed, 2000u);
      EXPECT_EQ(request.progress, 0);
      EXPECT_EQ(request.status, 0);
      continue;
    }
    // Every simulated second is counted once; AliveTime marks the start of the last.
    uint64_t seconds = (elapsed - 2000) / 1000;
    EXPECT_EQ(elapsed % 1000, 0u);
    EXPECT_GE(seconds, 10u + kSize / 4299) << seed;
    EXPECT_LE(seconds, 19u + kSize / 3300) << seed;
    EXPECT_EQ(request.progress, static_cast<int32_t>(seconds));
    EXPECT_EQ(request.status, 103);
    EXPECT_EQ(ctx.AliveTime, static_cast<int32_t>(start + 2 + seconds - 1));
    EXPECT_EQ(ctx.EndCause, 0);
  }
  EXPECT_GT(busy, 140);
  EXPECT_LT(busy, 260);
}

TEST_F(SimulateSendTest, TheSameSeedGivesTheSameRun) {
  uint64_t a = 0, b = 0;
  int32_t first = Simulate(4711, 100000, &a);
  int32_t progress = request.progress;
  EXPECT_EQ(Simulate(4711, 100000, &b), first);
  EXPECT_EQ(a, b);
  EXPECT_EQ(request.progress, progress);
}

TEST_F(SimulateSendTest, AnAbortEndsTheTransferAfterTheCurrentSecond) {
  int tried = 0;
  for (uint32_t seed = 0; seed < 50; ++seed) {
    ctx.AbortFlag = 1;
    uint64_t elapsed = 0;
    int32_t sent = Simulate(seed, 100000, &elapsed);
    EXPECT_EQ(sent, 0);
    if (ctx.EndCause == 0x3491) continue;  // busy before the dialling began
    ++tried;
    EXPECT_EQ(ctx.EndCause, 0x349F);
    EXPECT_EQ(elapsed, 3000u);
    EXPECT_EQ(request.progress, 1);
  }
  EXPECT_GT(tried, 30);
  ctx.AbortFlag = 0;
}

TEST_F(SimulateSendTest, ASmallDocumentNeedsNoTransferSeconds) {
  for (uint32_t seed = 0; seed < 50; ++seed) {
    uint64_t elapsed = 0;
    if (!Simulate(seed, 3299, &elapsed)) continue;
    EXPECT_GE(elapsed, 12000u);
    EXPECT_LE(elapsed, 21000u);
  }
}

}  // namespace
