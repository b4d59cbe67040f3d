// The job counter under eight threads: every value of its range exactly once, then
// it starts again at the bottom.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "dialog/framework/veda_util.h"

TEST(JobCounterThreads, EightThreadsDrawTheWholeRangeOnceThenItWraps) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 8192;
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      drawn[t].reserve(kCalls);
      for (int i = 0; i < kCalls; ++i) drawn[t].push_back(JobCounterNext());
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<uint32_t> all;
  for (const auto& values : drawn) {
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));  // each thread sees it rise
    all.insert(all.end(), values.begin(), values.end());
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 65536u);
  for (uint32_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], 0x10000u + i);
  EXPECT_EQ(JobCounterNext(), 0x10000u);  // after 0x1FFFF
}
