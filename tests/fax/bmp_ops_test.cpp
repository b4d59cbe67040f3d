// Raster operations: dithering, the box shrink (against a plain reference model) and
// fitting to the fax page.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "fax/bmp.h"

namespace {

struct BmpDeleter {
  void operator()(Bmp* b) const { BmpDelete(b); }
};
using BmpPtr = std::unique_ptr<Bmp, BmpDeleter>;

uint32_t Gray(int v, int alpha = 0xFF) { return (uint32_t(alpha) << 24) | (v << 16) | (v << 8) | v; }

// The shrink as plain arithmetic: column boxes j*w/nw .. (j+1)*w/nw, averaged per row,
// then row boxes (bottom row first) averaged per column; image rows counted from the
// top in the result.
std::vector<uint32_t> ReferenceShrink(const Bmp* b, int nw, int nh) {
  int w = b->width, h = b->height;
  std::vector<uint32_t> out(size_t(nw) * nh);
  for (int k = 0; k < nh; ++k) {
    int r0 = int(int64_t(k) * h / nh), r1 = int(int64_t(k + 1) * h / nh);
    for (int j = 0; j < nw; ++j) {
      int c0 = int(int64_t(j) * w / nw), c1 = int(int64_t(j + 1) * w / nw);
      uint32_t sum[3] = {0, 0, 0};
      for (int r = r0; r < r1; ++r) {
        const uint32_t* row = b->pixels + size_t(r) * w;  // memory order
        uint32_t s[3] = {0, 0, 0};
        for (int c = c0; c < c1; ++c)
          for (int ch = 0; ch < 3; ++ch) s[ch] += (row[c] >> (8 * ch)) & 0xFF;
        for (int ch = 0; ch < 3; ++ch) sum[ch] += s[ch] / (c1 - c0);
      }
      uint32_t alpha = b->pixels[size_t(k) * w + j] & 0xFF000000u;
      uint32_t v = alpha;
      for (int ch = 0; ch < 3; ++ch) v |= (sum[ch] / (r1 - r0)) << (8 * ch);
      out[size_t(nh - 1 - k) * nw + j] = v;  // top row first
    }
  }
  return out;
}

}  // namespace

TEST(BmpDither, RowsOfOneLuma) {
  struct Case {
    uint32_t pixel;
    const char* want;  // W white, B black, first eight pixels
  } cases[] = {
      {Gray(128), "WBWBWBWB"},  // luma 128
      {Gray(127), "BWBWBWBW"},  // luma 127: black first
      {Gray(255), "WWWWWWWW"},
      {Gray(0), "BBBBBBBB"},
      {Gray(64), "BWBBBWBB"},
  };
  for (const Case& c : cases) {
    BmpPtr b(BmpNew(8, 2, c.pixel));
    BmpDither(b.get());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(BmpGetPixel(b.get(), x, y), c.want[x] == 'W' ? BmpWhite : BmpBlack)
            << std::hex << c.pixel << " x=" << x;
  }
}

TEST(BmpDither, KeepsAlphaAndUsesTheLumaWeights) {
  BmpPtr b(BmpNew(3, 1, 0));
  BmpSetPixel(b.get(), 0, 0, 0x40FF0000);  // red: luma 76 -> black
  BmpSetPixel(b.get(), 1, 0, 0x8000FF00);  // green: 152 + 76 -> white
  BmpSetPixel(b.get(), 2, 0, 0x000000FF);  // blue: 25 - 27 -> black
  BmpDither(b.get());
  EXPECT_EQ(BmpGetPixel(b.get(), 0, 0), 0x40000000u);
  EXPECT_EQ(BmpGetPixel(b.get(), 1, 0), 0x80FFFFFFu);
  EXPECT_EQ(BmpGetPixel(b.get(), 2, 0), 0x00000000u);
  EXPECT_EQ(BmpDither(nullptr), nullptr);
}

TEST(BmpDither, MatchesTheErrorDiffusionOnRandomPixels) {
  std::mt19937 rng(7);
  BmpPtr b(BmpNew(301, 17, 0));
  for (size_t i = 0; i < size_t(301) * 17; ++i) {
    uint32_t v = rng();
    if (i % 5 == 0) v |= 0xFFFFFF;  // runs of pure white and black mixed in
    if (i % 7 == 0) v &= 0xFF000000;
    b->pixels[i] = v;
  }
  std::vector<uint32_t> want(b->pixels, b->pixels + size_t(301) * 17);
  for (int k = 0; k < 17; ++k) {
    int e = 0;
    for (int x = 0; x < 301; ++x) {
      uint32_t& p = want[size_t(k) * 301 + x];
      int v = int((77 * ((p >> 16) & 0xFF) + 153 * ((p >> 8) & 0xFF) + 26 * (p & 0xFF)) >> 8) + e;
      if (v >= 128) {
        p |= 0xFFFFFF;
        e = v - 255;
      } else {
        p &= 0xFF000000;
        e = v;
      }
    }
  }
  BmpDither(b.get());
  EXPECT_EQ(0, memcmp(want.data(), b->pixels, want.size() * 4));
}

TEST(BmpShrink, TwoToOneIsTheExactBoxAverage) {
  // 2x2 blocks of white, white, black, black give 127 (255 / 2 per row, then 127).
  BmpPtr b(BmpNew(8, 6, BmpWhite));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) BmpSetPixel(b.get(), x, y, (y % 2) ? BmpBlack : Gray(200 + x * 4 + y));
  ASSERT_EQ(BmpShrink(b.get(), 4, 3), 1);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 4; ++j) {
      // Memory row k of the result covers image rows (from the top) 5-2k-1 and 5-2k.
      int top = 4 - 2 * k, x = 2 * j;
      int a = 200 + x * 4 + top, c = 200 + (x + 1) * 4 + top;
      int want = ((a + c) / 2) / 2;  // the gray row averaged with a black row
      EXPECT_EQ(b->pixels[k * 8 + j], Gray(want)) << k << "," << j;
    }
}

namespace {

// Shrinks the page to nw x nh and compares every pixel with the reference shrink.
void ExpectShrinkAsReference(Bmp* b, int nw, int nh) {
  const int w = b->width, h = b->height;
  std::vector<uint32_t> want = ReferenceShrink(b, nw, nh);
  ASSERT_EQ(BmpShrink(b, nw, nh), 1);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x)
      ASSERT_EQ(b->pixels[size_t(nh - 1 - y) * w + x], want[size_t(y) * nw + x])
          << w << "x" << h << " -> " << nw << "x" << nh << " at " << x << "," << y;
}

}  // namespace

TEST(BmpShrink, MatchesTheReferenceOnRandomSizes) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    int w = 1 + int(rng() % 90), h = 1 + int(rng() % 90);
    int nw = 1 + int(rng() % w), nh = 1 + int(rng() % h);
    BmpPtr b(BmpNew(w, h, 0));
    for (size_t i = 0; i < size_t(w) * h; ++i) b->pixels[i] = rng();
    ASSERT_NO_FATAL_FAILURE(ExpectShrinkAsReference(b.get(), nw, nh));
  }
}

// Gray stretches are averaged once for all three colours: a colour pixel among them,
// wherever it falls in a stretch, keeps its own colours' averages.
TEST(BmpShrink, MatchesTheReferenceOnGrayPagesWithColourSpots) {
  std::mt19937 rng(12);
  for (int round = 0; round < 40; ++round) {
    int w = 16 + int(rng() % 200), h = 1 + int(rng() % 40);
    int nw = 1 + int(rng() % w), nh = 1 + int(rng() % h);
    BmpPtr b(BmpNew(w, h, 0));
    for (size_t i = 0; i < size_t(w) * h; ++i) b->pixels[i] = rng() % 40 ? Gray(int(rng() % 256)) : rng();
    ASSERT_NO_FATAL_FAILURE(ExpectShrinkAsReference(b.get(), nw, nh));
  }
}

TEST(BmpShrink, RefusesGrowingAndEmptySizes) {
  BmpPtr b(BmpNew(10, 10, BmpWhite));
  EXPECT_EQ(BmpShrink(b.get(), 11, 5), 0);
  EXPECT_EQ(BmpShrink(b.get(), 5, 11), 0);
  EXPECT_EQ(BmpShrink(b.get(), 0, 5), 0);
  EXPECT_EQ(BmpShrink(nullptr, 5, 5), 0);
  EXPECT_EQ(BmpShrink(b.get(), 10, 10), 1);
}

namespace {

// First and last columns and rows of non-white content.
struct Extent {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Extent ContentExtent(const Bmp* b) {
  Extent e;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x)
      if (!BmpPixelIsWhite(BmpGetPixel(b, x, y))) {
        e.x0 = std::min(e.x0, x);
        e.x1 = std::max(e.x1, x);
        e.y0 = std::min(e.y0, y);
        e.y1 = std::max(e.y1, y);
      }
  return e;
}

}  // namespace

TEST(BmpFit, PlacesAndScalesContent) {
  struct Case {
    const char* name;
    int w, h, colorClass;
    int whiteBottom;  // rows at the bottom left white; the rest is black
    int wantX0, wantY0, wantW, wantH, wantClass;
  } cases[] = {
      {"cut: 62 white rows", 1728, 2400, 0, 62, 0, 0, 1728, 2338, 0},
      {"shrunk: 61 white rows", 1728, 2400, 0, 61, 22, 0, 1683, 2278, 1},  // 2339 black rows x 0.974,
      {"small page centred", 1000, 1000, 0, 0, 364, 669, 1000, 1000, 0},
      {"half size colour", 3456, 4676, 2, 0, 0, 0, 1728, 2338, 2},
      {"half size bilevel", 3456, 4676, 0, 0, 0, 0, 1728, 2338, 1},
      {"very thin page", 1, 32768, 1, 0, 863, 0, 1, 2338, 1},
      {"very flat page", 32768, 2, 3, 0, 0, 1168, 1728, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpPtr b(BmpNew(c.w, c.h, BmpBlack));
    b->colorClass = c.colorClass;
    b->text = strdup("page text");
    for (int y = c.h - c.whiteBottom; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) BmpSetPixel(b.get(), x, y, BmpWhite);
    BmpFit(b.get(), 1728, 2338);
    ASSERT_EQ(b->width, 1728);
    ASSERT_EQ(b->height, 2338);
    EXPECT_STREQ(b->text, "page text");
    EXPECT_EQ(b->colorClass, c.wantClass);
    Extent e = ContentExtent(b.get());
    EXPECT_EQ(e.x0, c.wantX0);
    EXPECT_EQ(e.y0, c.wantY0);
    EXPECT_EQ(e.x1 - e.x0 + 1, c.wantW);
    EXPECT_EQ(e.y1 - e.y0 + 1, c.wantH);
  }
}

TEST(BmpFit, ShrinksIntoTheCentreWithTheBoxAverage) {
  // A 3456 x 4676 page whose 2x2 blocks hold two white and two black pixels.
  BmpPtr b(BmpNew(3456, 4676, BmpWhite));
  for (int y = 0; y < 4676; y += 2) {
    uint32_t* row = BmpRow(b.get(), y);
    for (int x = 0; x < 3456; ++x) row[x] = BmpBlack;
  }
  BmpFit(b.get(), 1728, 2338);
  for (int y : {0, 1, 1000, 2337})
    for (int x : {0, 1, 863, 1727}) EXPECT_EQ(BmpGetPixel(b.get(), x, y), Gray(127)) << x << "," << y;
}

TEST(BmpFit, KeepsAPageOfTheExactSize) {
  BmpPtr b(BmpNew(1728, 2338, BmpBlack));
  uint32_t* before = b->pixels;
  BmpFit(b.get(), 1728, 2338);
  EXPECT_EQ(b->pixels, before);
  EXPECT_EQ(b->colorClass, 0);
}

// Fitting within the page's own block gives what fitting into another page gives: the
// cut of white bottom rows, a shrink to the height (gray or colour, narrow or not) and
// the exact size; pages of another width or lower than the target are left alone.
TEST(BmpFit, InPlaceMatchesFittingIntoAnotherPage) {
  struct Case {
    const char* name;
    int width, height, colorClass, whiteBottomRows;
    int fits;  // BmpFitInPlace's result
  } cases[] = {
      {"white bottom cut", 64, 96, 0, 20, 1}, {"shrunk gray", 64, 96, 0, 0, 1},
      {"shrunk colour", 64, 90, 2, 3, 1},     {"shrunk narrow", 64, 400, 1, 0, 1},
      {"exact size", 64, 80, 0, 0, 1},        {"wider", 100, 80, 0, 0, 0},
      {"lower", 64, 50, 0, 0, 0},             {"narrower", 40, 120, 0, 0, 0},
  };
  std::mt19937 rng(13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpPtr page(BmpNew(c.width, c.height, BmpWhite));
    page->colorClass = c.colorClass;
    for (int y = 0; y < c.height - c.whiteBottomRows; ++y)
      for (int x = 0; x < c.width; ++x)
        BmpSetPixel(page.get(), x, y, c.colorClass == 2 ? rng() | 0xFF000000u : Gray(int(rng() % 2) * 255));
    const size_t count = size_t(c.width) * c.height;
    std::vector<uint32_t> before(page->pixels, page->pixels + count);
    BmpPtr copy(BmpNew(c.width, c.height, 0));
    memcpy(copy->pixels, before.data(), count * sizeof(uint32_t));
    copy->colorClass = c.colorClass;
    Bmp want{};
    ASSERT_EQ(BmpFitTo(copy.get(), 64, 80, &want), 1);
    ASSERT_EQ(BmpFitInPlace(page.get(), 64, 80), c.fits);
    if (c.fits) {
      ASSERT_EQ(page->width, 64);
      ASSERT_EQ(page->height, 80);
      EXPECT_EQ(page->colorClass, want.colorClass);
      for (int y = 0; y < 80; ++y)
        ASSERT_EQ(memcmp(BmpRow(page.get(), y), BmpRow(&want, y), 64 * sizeof(uint32_t)), 0) << "row " << y;
    } else {
      EXPECT_EQ(page->height, c.height);
      EXPECT_EQ(std::vector<uint32_t>(page->pixels, page->pixels + count), before);
    }
    BmpFree(&want);
  }
}
