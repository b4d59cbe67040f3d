// Page-sized blocks and whole-block deflate: every block can be written to its end and
// leaves nothing mapped once released (blocks of 2 MB and more are mapped in whole large
// pages), and the deflated blocks inflate to their input whether the kept output block
// of the compressor is reused, grown or too large.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "fax/deflate_block.h"
#include "fax/page_memory.h"

namespace {

// True when no page of [at, at + length) is mapped any more.
bool Unmapped(const uint8_t* at, size_t length) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(length / page + 1);
  for (size_t off = 0; off < length; off += page) {
    // mincore fails with ENOMEM for a page that is not mapped.
    if (mincore(const_cast<uint8_t*>(at) + off, page, resident.data()) == 0) return false;
  }
  return true;
}

TEST(PageMemory, BlocksAreWholeAndLeaveNothingMapped) {
  const size_t large = size_t{2} << 20;
  const size_t sizes[] = {1, PageMemoryMappedMin - 1, PageMemoryMappedMin, large - 1, large, large + 1,
                          size_t{1728} * 2338, 3 * large};
  for (bool largePages : {false, true})
    for (size_t size : sizes) {
      SCOPED_TRACE(std::to_string(size) + (largePages ? " large pages" : ""));
      uint8_t* block = PageMemoryTake(size, largePages);
      ASSERT_NE(block, nullptr);
      memset(block, 0xA5, size);
      EXPECT_EQ(block[size - 1], 0xA5);
      if (largePages && size >= large) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % large, 0u);
      }
      PageMemoryRelease(block, size);
      // A mapped block is gone to its end: the end of its last large page from a large
      // page's size on.
      const size_t unit = size >= large ? large : size_t(sysconf(_SC_PAGESIZE));
      if (size >= PageMemoryMappedMin) {
        EXPECT_TRUE(Unmapped(block, (size + unit - 1) / unit * unit));
      }
    }
}

std::vector<uint8_t> Inflated(const uint8_t* packed, size_t size, size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  uLongf n = uLongf(out.size());
  if (uncompress(out.data(), &n, packed, uLong(size)) != Z_OK) return {};
  out.resize(n);
  return out;
}

TEST(DeflateBlock, InflatesToItsInputAsTheKeptBlockGrowsAndShrinks) {
  std::mt19937 random(3);
  auto page = [&](size_t size, int ink) {
    std::vector<uint8_t> data(size, 0xFF);
    for (size_t i = 0; i < size; ++i)
      if (int(random() % 100) < ink) data[i] = uint8_t(random());
    return data;
  };
  // Small, large, small again, noise that does not compress, large: each level keeps
  // its compressors and their blocks from call to call.
  const struct {
    size_t size;
    int ink, level;
  } cases[] = {{1, 0, 6},          {1000, 5, 6},      {size_t{1728} * 2338, 3, 6}, {5000, 50, 6},
               {300000, 100, 6},   {4000000, 10, 6},  {200, 100, 3},               {size_t{1728} * 2338, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes at level " + std::to_string(c.level));
    std::vector<uint8_t> data = page(c.size, c.ink);
    size_t packedSize = 0;
    uint8_t* packed = DeflateBlock(data.data(), data.size(), c.level, &packedSize);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(Inflated(packed, packedSize, data.size()), data);
    free(packed);
  }
}

}  // namespace
