// Page raster records: sizes, bottom-up layout, pixel access, colour class and the
// white rows at the bottom.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "fax/bmp.h"

namespace {

// Pairs BmpNew with BmpDelete, so a record is released even when a failed ASSERT leaves the test
// early.
struct BmpDeleter {
  void operator()(Bmp* b) const { BmpDelete(b); }
};
using BmpPtr = std::unique_ptr<Bmp, BmpDeleter>;

}  // namespace

TEST(Bmp, NewClampsSizesAndRefusesEmpty) {
  struct Case {
    int w, h, wantW, wantH;
  } cases[] = {{40000, 10, 32768, 10}, {32768, 1, 32768, 1}, {32769, 2, 32768, 2}, {3, 40000, 3, 32768}};
  for (const Case& c : cases) {
    BmpPtr b(BmpNew(c.w, c.h, BmpWhite));
    ASSERT_TRUE(b) << c.w << "x" << c.h;
    EXPECT_EQ(b->width, c.wantW);
    EXPECT_EQ(b->height, c.wantH);
    EXPECT_EQ(b->colorClass, 0);
    // The far corner of the clamped size must read white: a read outside the page gives 0, so a
    // raster smaller than its stated size would show here.
    EXPECT_EQ(BmpGetPixel(b.get(), c.wantW - 1, c.wantH - 1), BmpWhite);
  }
  EXPECT_EQ(BmpNew(0, 10, 0), nullptr);
  EXPECT_EQ(BmpNew(10, -1, 0), nullptr);
}

TEST(Bmp, InitZeroesTheRecordEvenWhenItFails) {
  Bmp b;
  // Fills the record with nonzero bytes, so the zeros checked below can only come from BmpInit.
  memset(&b, 0x5A, sizeof b);
  EXPECT_EQ(BmpInit(&b, 0, 5, 0), 0);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(b.text, nullptr);
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(BmpInit(nullptr, 1, 1, 0), 0);
  ASSERT_EQ(BmpInit(&b, 2, 3, 0x12345678), 1);
  EXPECT_EQ(BmpGetPixel(&b, 1, 2), 0x12345678u);
  b.text = strdup("desc");
  BmpFree(&b);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(b.text, nullptr);
  EXPECT_EQ(b.width, 2);  // size and class stay
  EXPECT_EQ(b.height, 3);
}

TEST(Bmp, RowsAreStoredBottomUp) {
  BmpPtr b(BmpNew(4, 3, 0));
  ASSERT_TRUE(b);
  // Row y starts at (height - 1 - y) * width: with 3 rows of 4 pixels, row 0 starts at index 8 and
  // row 2 at 0.
  EXPECT_EQ(BmpRow(b.get(), 0), b->pixels + 2 * 4);  // top row = last in memory
  EXPECT_EQ(BmpRow(b.get(), 2), b->pixels);
  EXPECT_EQ(BmpRow(b.get(), 3), nullptr);
  EXPECT_EQ(BmpRow(b.get(), -1), nullptr);
  EXPECT_EQ(BmpRow(nullptr, 0), nullptr);
  BmpSetPixel(b.get(), 3, 0, 7);
  EXPECT_EQ(b->pixels[2 * 4 + 3], 7u);
  EXPECT_EQ(BmpGetPixel(b.get(), 3, 0), 7u);
  // Outside the page: reads give 0, writes do nothing.
  BmpSetPixel(b.get(), 4, 0, 9);
  // Without a check on x this would hit index 4 - 1 = 3, which lies inside the raster as the last
  // pixel of row 2.
  BmpSetPixel(b.get(), -1, 1, 9);
  EXPECT_EQ(BmpGetPixel(b.get(), 4, 0), 0u);
  EXPECT_EQ(BmpGetPixel(b.get(), 0, 3), 0u);
  EXPECT_EQ(BmpFill(b.get(), 9), 12);
  EXPECT_EQ(BmpGetPixel(b.get(), 0, 1), 9u);
  EXPECT_EQ(BmpFill(nullptr, 9), 0);
}

TEST(Bmp, ColorClass) {
  struct Case {
    uint32_t odd;
    int want;
  } cases[] = {
      {0xFF040404, 0},  // all colour bytes 4: still bilevel
      {0xFF050505, 1},  // 5: gray
      {0xFFFAFAFA, 1},  // 250: gray
      {0xFFFBFBFB, 0},  // 251: counts as white
      {0xFF050506, 2},  // blue 6, green and red 5: colour
      {0x00FFFFFF, 0},  // alpha does not matter
  };
  for (const Case& c : cases) {
    BmpPtr b(BmpNew(8, 4, BmpWhite));
    // Black and white alone give class 0, so the odd pixel alone decides the result.
    BmpSetPixel(b.get(), 1, 1, BmpBlack);
    BmpSetPixel(b.get(), 5, 2, c.odd);
    EXPECT_EQ(BmpColorClass(b.get()), c.want) << std::hex << c.odd;
  }
  EXPECT_EQ(BmpColorClass(nullptr), 0);
}

TEST(Bmp, BitsPerPixelOfClass) {
  // Classes outside 0 to 3 fall back to 1 bit, as for class 0.
  const int want[][2] = {{0, 1}, {1, 8}, {2, 24}, {3, 32}, {4, 1}, {-1, 1}};
  for (const auto& c : want) EXPECT_EQ(BmpBitsPerPixel(c[0]), c[1]) << c[0];
}

TEST(Bmp, WhiteBottomRows) {
  BmpPtr b(BmpNew(10, 20, BmpWhite));
  EXPECT_EQ(BmpWhiteBottomRows(b.get()), 20);
  // 0xF8 is 248, white here although BmpColorClass still takes 250 for gray: the two limits
  // differ.
  BmpSetPixel(b.get(), 9, 12, 0xFFF8F8F8);  // still white
  EXPECT_EQ(BmpWhiteBottomRows(b.get()), 20);
  BmpSetPixel(b.get(), 9, 12, 0xFFF8F7F8);
  // One colour byte of 247 makes row 12 count as inked, leaving rows 13 to 19, which is 7.
  EXPECT_EQ(BmpWhiteBottomRows(b.get()), 7);
  BmpSetPixel(b.get(), 0, 19, BmpBlack);
  EXPECT_EQ(BmpWhiteBottomRows(b.get()), 0);
}
