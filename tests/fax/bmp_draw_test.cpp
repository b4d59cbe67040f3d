// Drawing contexts of page rasters: the pixels keep their values and stay reachable
// both ways, the context lives as long as the pixels, and copies between pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "fax/bmp.h"
#include "platform/text_render.h"

namespace {

TEST(BmpCreateDCTest, MovesThePixelsOnceAndKeepsThem) {
  Bmp* page = BmpNew(30, 20, BmpWhite);
  BmpSetPixel(page, 3, 4, 0xFF123456u);
  ASSERT_EQ(BmpCreateDC(page), 1);
  void* dc = page->dc;
  ASSERT_NE(dc, nullptr);
  EXPECT_NE(page->dib, nullptr);
  EXPECT_EQ(BmpGetPixel(page, 3, 4), 0xFF123456u);
  EXPECT_EQ(BmpCreateDC(page), 1);  // already has one
  EXPECT_EQ(page->dc, dc);
  // Drawing through the context shows in the pixels.
  DrawRectangle(static_cast<DrawContext*>(page->dc), 10, 10, 15, 15);
  EXPECT_EQ(BmpGetPixel(page, 10, 10), BmpBlack);
  EXPECT_EQ(BmpGetPixel(page, 12, 12), BmpWhite);
  // Fitting drops the context; a new one can be made on the new pixels.
  BmpFit(page, 40, 40);
  EXPECT_EQ(page->dc, nullptr);
  EXPECT_EQ(BmpCreateDC(page), 1);
  EXPECT_EQ(BmpGetPixel(page, 5 + 10, 10 + 10), BmpBlack);
  BmpDelete(page);  // frees the context with the pixels (the sanitizer build checks)

  EXPECT_EQ(BmpCreateDC(nullptr), 0);
  Bmp empty = {};
  EXPECT_EQ(BmpCreateDC(&empty), 0);
}

TEST(BmpDrawTest, CopiesThePartAskedFor) {
  Bmp* target = BmpNew(10, 10, BmpWhite);
  Bmp* source = BmpNew(4, 3, BmpBlack);
  ASSERT_EQ(BmpCreateDC(target), 1);
  DrawContext* dc = static_cast<DrawContext*>(target->dc);
  struct Case {
    int x, y, w, h;
    long black;
  } cases[] = {{0, 0, -1, -1, 12}, {2, 2, 2, -1, 6}, {8, 9, -1, -1, 2}, {-2, 0, -1, 1, 2}, {0, 0, 9, 9, 12}};
  for (const Case& c : cases) {
    BmpFill(target, BmpWhite);
    EXPECT_EQ(BmpDraw(dc, c.x, c.y, c.w, c.h, source), 1);
    long black = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) black += BmpGetPixel(target, x, y) == BmpBlack;
    EXPECT_EQ(black, c.black) << c.x << "," << c.y;
    EXPECT_EQ(BmpGetPixel(target, std::max(c.x, 0), c.y), BmpBlack);
  }
  EXPECT_NE(source->dc, nullptr);  // the source got a context on the way
  // No screen here: nothing is drawn, but the page still gets its context.
  Bmp* other = BmpNew(2, 2, BmpBlack);
  EXPECT_EQ(BmpDrawAt(nullptr, 0, 0, other), 0);
  EXPECT_NE(other->dc, nullptr);
  BmpDelete(other);
  BmpDelete(source);
  BmpDelete(target);
}

}  // namespace
