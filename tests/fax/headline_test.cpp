// Headlines and logo: the three texts of each page placed at their margins (compared
// with the same line drawn on a blank band), the page numbers, the stamped SFF pages,
// the logo blended by its alpha (in a copy of this program with a logo beside it), and
// the picture drawing routines.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "fax/headline.h"
#include "fax/png_io.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "platform/clock.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/page_array.h"
#include "tests/fax/support/program_copy.h"

namespace {

// 2024-02-29 13:37:05 UTC, 14:37 in the test's zone.
constexpr int64_t kFixedTime = 1709213825;

// Lets unique_ptr release a font through TextFontDelete, so a font made in a helper goes when its
// scope ends.
struct FontDeleter {
  void operator()(TextFont* f) const { TextFontDelete(f); }
};
using FontPtr = std::unique_ptr<TextFont, FontDeleter>;

// Each headline carries the date and time of the call, so the fixture pins both clock and zone.
// Without that, the expected right text "29.02.2024 14:37 n/m" could not be written down in the
// tests.
class HeadlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In a POSIX TZ string the sign counts westward, so -1 is one hour east of UTC; no summer time
    // rule is given. tzset makes the C library take up the new value.
    setenv("TZ", "XST-1", 1);
    tzset();
    PlatformUseVirtualClock(kFixedTime, 0);
  }
  void TearDown() override { PlatformUseRealClock(); }

  // A TIFF of count pages of width x height with a gray square low on each page.
  std::string MakeTiff(const std::string& name, int count, int width, int height) {
    std::vector<Bmp> pages(count);
    for (Bmp& p : pages) {
      BmpInit(&p, width, height, BmpWhite);
      // The square fills rows height - 60 to height - 21 and columns 20 to 59. At the heights used
      // here (300 and 400) it lies well below the 60 rows of the headline band, so comparing the
      // band never meets it.
      for (int y = height - 60; y < height - 20; ++y)
        for (int x = 20; x < 60; ++x) BmpSetPixel(&p, x, y, 0xFF404040u);
      // The class is worked out from the pixels, so this has to follow the drawing.
      p.colorClass = BmpColorClass(&p);
    }
    std::string path = folder_.Path(name);
    // EXPECT and not ASSERT: a fatal assertion can only stand in a function that returns void.
    EXPECT_EQ(TIFFWrite(path.c_str(), pages.data(), count), 1);
    for (Bmp& p : pages) BmpFree(&p);
    return path;
  }

  // The headline band as the texts drawn by themselves at the given x positions.
  static Bmp* ExpectedBand(int width, const char* left, int leftX, const char* centre, int centreX,
                           const char* right) {
    // The caller owns the band and gives it back with BmpDelete.
    Bmp* band = BmpNew(width, 60, BmpWhite);
    BmpCreateDC(band);
    FontPtr font(TextFontCreate("Terminal", 32, 700));
    DrawContext* dc = static_cast<DrawContext*>(band->dc);
    dc->font = font.get();
    TextDrawLine(dc, leftX, 7, left, TextAlignLeft);
    // The centre text is drawn left aligned at an x the caller worked out, so the tests check the
    // position itself. The right text is aligned to end at the margin, 100 pixels from the edge.
    TextDrawLine(dc, centreX, 7, centre, TextAlignLeft);
    TextDrawLine(dc, width - 100, 7, right, TextAlignRight);
    // The context only borrows the font, which is deleted on return; the band handed out must not
    // keep a pointer to it.
    dc->font = nullptr;
    return band;
  }
  // Must use the same face, size and weight as ExpectedBand, or the computed positions would not
  // fit the drawn texts.
  static int Measure(const char* text) {
    FontPtr font(TextFontCreate("Terminal", 32, 700));
    return TextMeasure(font.get(), text);
  }

  TestFolder folder_;
};

TEST_F(HeadlineTest, CopyStampsEveryPageWithItsNumber) {
  struct Case {
    const char* name;
    const char* left;
    const char* centre;
  } cases[] = {
      {"plain", "Kanzlei M\xFCller", "+49 30 1234567"},
      {"empty centre", "Sender", ""},
      // A left text of blanks wider than the free space: the centre text starts left
      // of the left text's end.
      {"overlap", "                                                                      ", "CENTRE"},
  };
  std::string source = MakeTiff("src.tif", 3, 1728, 400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string copy = folder_.Path("copy.tif");
    ASSERT_EQ(CopyTIFFWithHeadline(copy.c_str(), source.c_str(), c.left, c.centre), 1);
    PageArray pages;
    pages.count = TIFFRead(&pages.array, copy.c_str());
    ASSERT_EQ(pages.count, 3);
    int l = Measure(c.left), m = Measure(c.centre);
    for (int i = 0; i < 3; ++i) {
      std::string right = "29.02.2024 14:37 " + std::to_string(i + 1) + "/3";
      int r = Measure(right.c_str());
      // The centre text sits in the middle of the room between the left text's end and the right
      // text's start, with margins of 100 on both sides. With l = 300, m = 200 and r = 400, 628
      // pixels are spare and the text starts at 100 + 300 + 314 = 714. When the three texts need
      // more than 1528 pixels the spare room is negative and the start moves left into the left
      // text.
      int centreX = 100 + l + (1728 - 200 - l - m - r) / 2;
      if (std::string(c.name) == "overlap") {
        // Makes sure the blanks are really wide enough; otherwise this case would quietly test the
        // ordinary layout again.
        EXPECT_LT(centreX, 100 + l);
      }
      Bmp* band = ExpectedBand(1728, c.left, 100, c.centre, centreX, right.c_str());
      EXPECT_EQ(pages.array[i].width, 1728);
      EXPECT_EQ(pages.array[i].height, 400);
      EXPECT_EQ(CountColourDifferences(&pages.array[i], band, 1728, 60), 0) << "page " << i + 1;
      EXPECT_EQ(BmpGetPixel(&pages.array[i], 30, 400 - 30), 0xFF404040u);  // the rest is kept
      BmpDelete(band);
    }
  }
}

TEST_F(HeadlineTest, NarrowPagesTakeTheFirstPageWidth) {
  // The first page's width places the texts on every page.
  std::vector<Bmp> pages(2);
  BmpInit(&pages[0], 1200, 100, BmpWhite);
  BmpInit(&pages[1], 1728, 100, BmpWhite);
  std::string source = folder_.Path("mixed.tif");
  ASSERT_EQ(TIFFWrite(source.c_str(), pages.data(), 2), 1);
  for (Bmp& p : pages) BmpFree(&p);
  std::string copy = folder_.Path("mixed-copy.tif");
  ASSERT_EQ(CopyTIFFWithHeadline(copy.c_str(), source.c_str(), "A", "B"), 1);
  PageArray read;
  read.count = TIFFRead(&read.array, copy.c_str());
  ASSERT_EQ(read.count, 2);
  // Ends as the last column with black in the band of the wider second page, or stays -1 when
  // nothing was drawn there.
  int rightEnd = -1;
  for (int x = 0; x < 1728; ++x)
    for (int y = 0; y < 60; ++y)
      if (BmpGetPixel(&read.array[1], x, y) == BmpBlack) rightEnd = x;
  // The first page's right margin is at 1200 - 100 = 1100. Placed by its own width of 1728, the
  // text would end near 1628. The lower bound also fails when there is no text at all.
  EXPECT_LT(rightEnd, 1100);
  EXPECT_GT(rightEnd, 1050);
}

TEST_F(HeadlineTest, CopyRefusals) {
  LogCapture log;
  std::string missing = folder_.Path("missing.tif"), copy = folder_.Path("out.tif");
  EXPECT_EQ(CopyTIFFWithHeadline(copy.c_str(), missing.c_str(), "A", "B"), 0);
  EXPECT_TRUE(log.Contains("CopyTIFFWithHeadline: can't open <" + missing + ">"));
  // A file without a readable page: 0 and no message of this routine.
  std::string junk = folder_.Path("junk.tif");
  // The length is given because the text holds a zero byte: 4 bytes of little-endian TIFF header
  // and 8 of junk. The first four junk bytes stand where the offset of the first directory belongs
  // and point far beyond the file's end.
  WriteWholeFile(junk, "II*\0junkjunk", 12);
  EXPECT_EQ(CopyTIFFWithHeadline(copy.c_str(), junk.c_str(), "A", "B"), 0);
  int own = 0;
  // Counts over the whole capture, so the one line expected is that of the missing file; the junk
  // file must add none.
  for (const std::string& line : log.Lines()) own += line.find("CopyTIFFWithHeadline") != std::string::npos;
  EXPECT_EQ(own, 1);

  // Values no successful call would give, to show that a failing call leaves both outputs
  // untouched.
  int32_t size = -5, count = -5;
  EXPECT_EQ(TIFFToSFFWithHeadline(missing.c_str(), &size, &count, "A", "B"), nullptr);
  EXPECT_TRUE(log.Contains("error: can't open <" + missing + ">"));
  EXPECT_EQ(TIFFToSFFWithHeadline(junk.c_str(), &size, &count, "A", "B"), nullptr);
  EXPECT_EQ(size, -5);
  EXPECT_EQ(count, -5);
}

TEST_F(HeadlineTest, SffPagesAreDitheredThenStamped) {
  std::string source = MakeTiff("gray.tif", 2, 1728, 300);
  int32_t size = 0, count = 0;
  uint8_t* document = TIFFToSFFWithHeadline(source.c_str(), &size, &count, "Absender", "TSID 1");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(count, 2);
  PageArray pages;
  pages.count = SFFRead(&pages.array, document, uint32_t(size));
  // The document is the caller's to free. It goes before the pages are looked at, so they must not
  // depend on it.
  free(document);
  ASSERT_EQ(pages.count, 2);
  int l = Measure("Absender"), m = Measure("TSID 1");
  for (int i = 0; i < 2; ++i) {
    std::string right = "29.02.2024 14:37 " + std::to_string(i + 1) + "/2";
    int r = Measure(right.c_str());
    Bmp* band = ExpectedBand(1728, "Absender", 100, "TSID 1", 100 + l + (1728 - 200 - l - m - r) / 2, right.c_str());
    EXPECT_EQ(CountColourDifferences(&pages.array[i], band, 1728, 60), 0) << i;
    BmpDelete(band);
    // The gray square became a black and white pattern.
    int black = 0;
    for (int y = 300 - 60; y < 300 - 20; ++y)
      for (int x = 20; x < 60; ++x) black += (BmpGetPixel(&pages.array[i], x, y) & 0xFFFFFF) == 0;
    // The square has 40 x 40 = 1600 pixels of gray 0x40 = 64, so about 1600 * 191 / 255 = 1198
    // should be black. The bounds leave room for the pattern but rule out a plain threshold, which
    // would give 0 or 1600.
    EXPECT_GT(black, 900);
    EXPECT_LT(black, 1500);
  }
}

// ---- logo -------------------------------------------------------------------------

bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<uint32_t>& rgba) {
  png_image image;
  // libpng's simplified interface wants the structure zeroed before the version and the other
  // fields are set.
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  // On a little-endian machine a value 0xAARRGGBB lies in memory as blue, green, red, alpha, which
  // is this format. The row stride of 0 below means rows packed without gaps, so rgba must hold
  // width * height values.
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

TEST(LogoTest, WithoutALogoFileThePagesStay) {
  char path[4096];
  ASSERT_EQ(LogoPath(path, sizeof path), 1);
  // With a logo present the overlay would draw, and the results expected below would not hold.
  ASSERT_FALSE(ReadWholeFile(path).size()) << "a logo lies beside the test program: " << path;
  Bmp page;
  BmpInit(&page, 10, 10, 0xFF808080u);
  EXPECT_EQ(LogoOverlay(&page, 1), 0);
  EXPECT_EQ(BmpGetPixel(&page, 0, 0), 0xFF808080u);
  EXPECT_EQ(LogoOverlay(nullptr, 1), 0);
  EXPECT_EQ(LogoOverlay(&page, 0), 0);
  BmpFree(&page);
}

TEST(LogoTest, BlendedInACopyOfThisProgram) {
  // Keeps a copy from starting a further copy of itself.
  if (InProgramCopy()) GTEST_SKIP();
  TestFolder folder;
  // 3 x 2 logo, bytes blue, green, red, alpha; first row: alpha 0, 255, 128.
  std::vector<uint32_t> logo = {0x00FF0000u, 0xFF0000FFu, 0x80FFFFFFu, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  ASSERT_TRUE(WriteRgbaPng(folder.Path("prog.png"), 3, 2, logo));
  std::string out;
  EXPECT_EQ(RunTestsInProgramCopy(folder.Path("prog"), "LogoChild.*", &out), 0) << out;
  // Skipped tests also end with exit code 0, so the count of passed ones shows that the LogoChild
  // tests really ran. It has to follow when a LogoChild test is added or removed.
  EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}

TEST(LogoChild, BlendsByAlphaAndCutsToThePage) {
  if (!InProgramCopy()) GTEST_SKIP() << "runs in a copy of this program";
  std::vector<Bmp> pages(2);
  BmpInit(&pages[0], 5, 5, 0xFF204060u);
  BmpInit(&pages[1], 2, 1, 0x00204060u);  // smaller than the logo
  ASSERT_EQ(LogoOverlay(pages.data(), 2), 1);
  struct Case {
    int page, x, y;
    // The half-transparent white pixel over 0x204060 gives for red (32 * 127 + 255 * 128) / 255 =
    // 36704 / 255 = 143 = 0x8F. The division cuts off the remainder; rounding would give 0x90.
    uint32_t pixel;
  } cases[] = {
      {0, 0, 0, 0xFF204060u},  // alpha 0: colour unchanged
      {0, 1, 0, 0xFF0000FFu},  // alpha 255: replaced
      {0, 2, 0, 0xFF8F9FAFu},  // alpha 128: (v * 127 + 255 * 128) / 255
      {0, 0, 1, 0xFF000000u},
      {0, 3, 0, 0xFF204060u},  // outside the logo
      {0, 0, 2, 0xFF204060u},
      {1, 0, 0, 0xFF204060u},  // alpha of the covered pixels becomes 255
      {1, 1, 0, 0xFF0000FFu},
  };
  for (const Case& c : cases) EXPECT_EQ(BmpGetPixel(&pages[c.page], c.x, c.y), c.pixel) << c.page << c.x << c.y;
  for (Bmp& p : pages) BmpFree(&p);
}

TEST(LogoChild, SffPagesCarryTheLogo) {
  if (!InProgramCopy()) GTEST_SKIP() << "runs in a copy of this program";
  TestFolder folder;
  Bmp page;
  BmpInit(&page, 1728, 100, BmpWhite);
  std::string source = folder.Path("white.tif");
  ASSERT_EQ(TIFFWrite(source.c_str(), &page, 1), 1);
  BmpFree(&page);
  int32_t size = 0, count = 0;
  uint8_t* document = TIFFToSFFWithHeadline(source.c_str(), &size, &count, "", "");
  ASSERT_NE(document, nullptr);
  PageArray pages;
  pages.count = SFFRead(&pages.array, document, uint32_t(size));
  free(document);
  ASSERT_EQ(pages.count, 1);
  // The date is still stamped with both texts empty, but it ends at the right margin, far from
  // these pixels at the left edge. The mask leaves alpha out of the comparison.
  EXPECT_EQ(BmpGetPixel(&pages.array[0], 0, 0) & 0xFFFFFF, 0xFFFFFFu);  // alpha 0
  EXPECT_EQ(BmpGetPixel(&pages.array[0], 0, 1) & 0xFFFFFF, 0u);         // black logo row
}

// ---- picture drawing ----------------------------------------------------------------

TEST(PictureDrawTest, OwnSizeAndFittedIntoABox) {
  TestFolder folder;
  std::string png = folder.Path("p.png");
  std::vector<uint32_t> pixels(6 * 4, 0xFF000000u);
  ASSERT_TRUE(WriteRgbaPng(png, 6, 4, pixels));
  struct Case {
    int boxW, boxH;  // 0: PNGDraw
    int left, top, right, bottom;  // black extent, inclusive
  } cases[] = {
      {0, 0, 5, 7, 10, 10},    // own size at (5, 7)
      {10, 10, 7, 10, 12, 13},  // smaller: centred, (10-6)/2 = 2, (10-4)/2 = 3
      {11, 9, 7, 9, 12, 12},    // odd spare room rounds down
      {3, 2, 5, 7, 7, 8},       // larger: cut to the box from the top left
      {6, 4, 5, 7, 10, 10},
  };
  for (const Case& c : cases) {
    Bmp* target = BmpNew(30, 30, BmpWhite);
    BmpCreateDC(target);
    DrawContext* dc = static_cast<DrawContext*>(target->dc);
    // A box width of 0 picks PNGDraw, which takes no box.
    int rc = c.boxW ? PNGDrawFitted(dc, 5, 7, c.boxW, c.boxH, png.c_str()) : PNGDraw(dc, 5, 7, png.c_str());
    EXPECT_EQ(rc, 1);
    // Start values outside the 30 x 30 target: if nothing is drawn they stay 99, 99, -1, -1, which
    // matches no case. For the 11 x 9 box the 6 x 4 picture moves by (11 - 6) / 2 = 2 and (9 - 4)
    // / 2 = 2, so black runs from (7, 9) to (12, 12).
    int left = 99, top = 99, right = -1, bottom = -1;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        if (BmpGetPixel(target, x, y) == BmpBlack)
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({c.left, c.top, c.right, c.bottom}))
        << c.boxW << "x" << c.boxH;
    BmpDelete(target);
  }
  Bmp* target = BmpNew(4, 4, BmpWhite);
  BmpCreateDC(target);
  std::string missing = folder.Path("none.png");
  EXPECT_EQ(PNGDraw(static_cast<DrawContext*>(target->dc), 0, 0, missing.c_str()), 0);
  EXPECT_EQ(PNGDrawFitted(static_cast<DrawContext*>(target->dc), 0, 0, 2, 2, missing.c_str()), 0);
  BmpDelete(target);
}

}  // namespace
