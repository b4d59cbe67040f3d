// The SFF codec's row steps in both forms (plain, and wide where the processor runs it):
// black-pixel masks of rows, run ends of masks and rows written from masks, each beside
// a pixel-by-pixel reference, at every start of a row within a 64-byte line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <xmmintrin.h>

#include <random>
#include <vector>

#include "fax/bmp.h"
#include "fax/sff_row_bits.h"

namespace {

using MaskFn = void (*)(const uint32_t*, int, uint64_t*);
using EndsFn = int (*)(const uint64_t*, uint16_t*);
using PutFn = void (*)(uint32_t*, size_t, const uint64_t*);

struct Form {
  const char* name;
  MaskFn mask;
  EndsFn ends;
  PutFn put;
};

// The forms this processor runs: the wide one only where it can.
std::vector<Form> Forms() {
  std::vector<Form> forms = {{"plain", SFFBlackMaskPlain, SFFRunEndsPlain, SFFPutRowPlain}};
  if (SFFWideRowBitsRun()) forms.push_back({"wide", SFFBlackMaskWide, SFFRunEndsWide, SFFPutRowWide});
  return forms;
}

// count pixels starting `lane` pixels into a 64-byte aligned block, with guard pixels on
// both sides of the row.
struct Placed {
  static constexpr uint32_t kGuard = 0x5A5A5A5A;
  uint32_t* block;
  uint32_t* row;
  size_t count, total;
  Placed(size_t lane, size_t count) : count(count), total(lane + count + 64) {
    block = static_cast<uint32_t*>(aligned_alloc(64, (total * 4 + 63) / 64 * 64));
    for (size_t i = 0; i < total; ++i) block[i] = kGuard;
    row = block + lane;
  }
  ~Placed() { free(block); }
  bool GuardsKept() const {
    for (uint32_t* p = block; p < row; ++p)
      if (*p != kGuard) return false;
    for (uint32_t* p = row + count; p < block + total; ++p)
      if (*p != kGuard) return false;
    return true;
  }
};

}  // namespace

TEST(SffRowBits, BlackMaskOfEveryPixelKind) {
  // Black is all three colour bytes 0, whatever the alpha byte; one colour bit set is not.
  const uint32_t kinds[] = {0x00000000, 0xFF000000, 0x12000000, 0x00000001, 0x00000100, 0x00010000,
                            0xFFFFFFFF, 0x00FFFFFF, 0x80808080, 0xFF000001};
  std::mt19937 rng(7);
  const int counts[] = {0, 1, 15, 16, 17, 63, 64, 65, 100, 1000, 1727, 1728};
  for (const Form& form : Forms()) {
    for (int n : counts)
      for (size_t lane = 0; lane < 16; ++lane) {
        SCOPED_TRACE(testing::Message() << form.name << " n=" << n << " lane=" << lane);
        Placed px(lane, size_t(n));
        for (int x = 0; x < n; ++x) px.row[x] = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
        uint64_t want[SFFMaskWords] = {};
        for (int x = 0; x < n; ++x)
          if ((px.row[x] & 0xFFFFFF) == 0) want[x / 64] |= uint64_t(1) << (x % 64);
        uint64_t got[SFFMaskWords];
        memset(got, 0xEE, sizeof got);
        form.mask(px.row, n, got);
        EXPECT_EQ(memcmp(got, want, sizeof want), 0);
      }
  }
}

TEST(SffRowBits, RunEndsOfMasks) {
  std::mt19937_64 rng(11);
  struct Case {
    const char* name;
    uint64_t (*word)(std::mt19937_64&, int w);
  } cases[] = {
      {"white", [](std::mt19937_64&, int) { return uint64_t(0); }},
      {"black", [](std::mt19937_64&, int) { return ~uint64_t(0); }},
      {"every other pixel", [](std::mt19937_64&, int) { return uint64_t(0x5555555555555555); }},
      {"first pixel of the row", [](std::mt19937_64&, int w) { return uint64_t(w == 0); }},
      {"last pixel of the row", [](std::mt19937_64&, int w) { return w == SFFMaskWords - 1 ? uint64_t(1) << 63 : 0; }},
      {"runs across words", [](std::mt19937_64&, int w) { return w % 2 ? uint64_t(0xFF) : uint64_t(0xFF) << 56; }},
      {"random", [](std::mt19937_64& r, int) { return r(); }},
      {"sparse", [](std::mt19937_64& r, int) { return r() & r() & r(); }},
  };
  for (const Form& form : Forms())
    for (const Case& c : cases)
      for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << form.name << " " << c.name << " round " << round);
        uint64_t mask[SFFMaskWords];
        for (int w = 0; w < SFFMaskWords; ++w) mask[w] = c.word(rng, w);
        std::vector<uint16_t> want;
        bool before = false;  // white before the row
        for (int x = 0; x < SFFMaskWords * 64; ++x) {
          const bool black = mask[x / 64] >> (x % 64) & 1;
          if (black != before) want.push_back(uint16_t(x));
          before = black;
        }
        uint16_t ends[SFFRunEndsRoom];
        const int count = form.ends(mask, ends);
        ASSERT_EQ(count, int(want.size()));
        EXPECT_EQ(std::vector<uint16_t>(ends, ends + count), want);
      }
}

TEST(SffRowBits, RowsFromMasksAtEveryStartInALine) {
  std::mt19937_64 rng(13);
  const size_t counts[] = {1, 3, 4, 8, 12, 16, 17, 100, 1728, 2008, 2432};
  for (const Form& form : Forms())
    for (size_t count : counts)
      for (size_t lane = 0; lane < 16; ++lane) {
        SCOPED_TRACE(testing::Message() << form.name << " count=" << count << " lane=" << lane);
        uint64_t mask[SFFLineMaskWords];
        for (uint64_t& w : mask) w = rng();
        Placed px(lane, count);
        form.put(px.row, count, mask);
        _mm_sfence();
        size_t wrong = 0;
        for (size_t x = 0; x < count; ++x)
          wrong += px.row[x] != ((mask[x / 64] >> (x % 64) & 1) ? BmpBlack : BmpWhite);
        EXPECT_EQ(wrong, 0u);
        EXPECT_TRUE(px.GuardsKept());
      }
}
