// CRC-32 checked against zlib's crc32 on random buffers split at random places, and
// against the published check value.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "common/crc32.h"

TEST(Crc32, PublishedCheckValueAndTrivialInputs) {
  static const char kCheck[] = "123456789";
  EXPECT_EQ(Crc32(0, kCheck, 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, kCheck, 0), 0u);
  EXPECT_EQ(Crc32(0x12345678u, kCheck, 0), 0x12345678u);  // zero bytes keep the previous value
  EXPECT_EQ(Crc32(0x12345678u, nullptr, 9), 0u);          // null data gives 0 whatever else
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
}

TEST(Crc32, MatchesZlibOnRandomBuffersAndSplits) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> data(rng() % 5000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    uint32_t start = round % 3 == 0 ? 0 : static_cast<uint32_t>(rng());
    uLong expected = crc32(start, data.data(), static_cast<uInt>(data.size()));
    ASSERT_EQ(Crc32(start, data.data(), data.size()), expected) << "round " << round;

    size_t split = data.empty() ? 0 : rng() % (data.size() + 1);
    uint32_t pieces = Crc32(start, data.data(), split);
    pieces = Crc32(pieces, data.data() + split, data.size() - split);
    ASSERT_EQ(pieces, expected) << "round " << round << " split " << split;
  }
}
