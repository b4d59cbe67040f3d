// The process-wide coding tables and silence threshold are built once, completely,
// even when several threads ask for them first at the same moment.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dialog/framework/audio.h"

namespace {

TEST(AudioTablesThreads, FirstUseFromManyThreadsSeesCompleteTables) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  std::vector<int16_t> thresholds(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong, &thresholds] {
      std::vector<int16_t> samples(65536);
      for (int u = 0; u < 65536; ++u) samples[u] = static_cast<int16_t>(static_cast<uint16_t>(u));
      std::vector<uint8_t> alaw(65536);
      AudioConvertBuffer(alaw.data(), 0x0208, samples.data(), 0x0108, 65536);
      for (int u = 0; u < 65536; ++u) wrong[t] += alaw[u] != G711LinearToAlaw(samples[u]);
      thresholds[t] = AudioSilenceThreshold();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(0, wrong[t]) << "thread " << t;
    EXPECT_EQ(1500, thresholds[t]);
  }
}

}  // namespace
