// TIFF input and output against libtiff's own tools: pages of every kind that
// ImageMagick and tiffcp make read to the pixels tiff2rgba gives, and the files we
// write carry the expected tags (tiffinfo) and read back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "fax/tiff_io.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/support/outside_tool.h"

namespace {

// Owns what a TIFFRead call returns, so a failed ASSERT that leaves the test early leaks nothing.
// A negative error code in count makes the loop run zero times, and freeing a null array is
// harmless.
struct Pages {
  Bmp* array = nullptr;
  int count = 0;
  ~Pages() {
    for (int i = 0; i < count; ++i) BmpFree(&array[i]);
    free(array);
  }
};

// The rows of an uncompressed 8-bit RGBA file as written by tiff2rgba -c none, as
// pixels with the bytes blue, green, red, alpha, top row first.
bool ReadRgbaFile(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  uint32_t w = 0, h = 0;
  uint16_t spp = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  std::vector<uint8_t> row(TIFFScanlineSize(tif));
  pixels->clear();
  for (uint32_t y = 0; y < h; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
      TIFFClose(tif);
      return false;
    }
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* s = &row[x * spp];
      // A file without a fourth sample counts as opaque. The samples come as red, green, blue,
      // alpha and are packed as 0xAARRGGBB, the form BmpGetPixel returns, so the test can compare
      // whole values.
      uint32_t a = spp > 3 ? s[3] : 255;
      pixels->push_back(a << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]);
    }
  }
  TIFFClose(tif);
  *width = int(w);
  *height = int(h);
  return true;
}

// ImageMagick 6 may be installed under its versioned name only, so either name will do.
bool HaveTools() {
  return OutsideToolsMissing({"tiffcp", "tiff2rgba", "tiffinfo", "tiffdump", "tiffcmp"}).empty() &&
         (OutsideToolFound("convert-im6.q16") || OutsideToolFound("convert"));
}

// Without ORVA_SOURCE_DIR the path is relative to the working directory, so the test must then be
// started from the top of the source tree.
std::string FixtureScript() { return std::string(getenv("ORVA_SOURCE_DIR") ? getenv("ORVA_SOURCE_DIR") : ".") + "/tests/fax/make_tiff_fixtures.sh"; }

// The fixtures are made once for the tests that read them.
class TiffFixtures : public testing::Test {
 protected:
  // Without the tools folder_ stays null and made_ stays false. A failing script leaves made_
  // false too, and SetUp tells the two cases apart.
  static void SetUpTestSuite() {
    if (!HaveTools()) return;
    folder_ = new TestFolder;
    made_ = RunTool({"bash", FixtureScript(), folder_->path()}) == 0;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    // This must come before the check of made_, which is also false when the tools are lacking and
    // would then blame the script.
    ORVA_NEED(HaveTools(), "libtiff tools or ImageMagick are not installed");
    ASSERT_TRUE(made_) << "the fixture script failed";
  }
  static TestFolder* folder_;
  static bool made_;
};
TestFolder* TiffFixtures::folder_ = nullptr;
bool TiffFixtures::made_ = false;

}  // namespace

TEST_F(TiffFixtures, PagesOfEveryKindReadLikeTiff2rgba) {
  // The pointer is valid here: SetUp lets a test run only with made_ true, and made_ is set after
  // the folder is created.
  const TestFolder& dir = *folder_;
  // The wanted class does not simply follow the sample format: 8-bit gray and the 8-bit palette
  // page are 1 and colour pages 2, but the 16-bit gray and 4-bit palette pages are expected as 0.
  struct Case {
    const char* file;
    int wantClass;
  } cases[] = {
      {"bw_none_minblack.tif", 0}, {"bw_none_minwhite.tif", 0}, {"bw_g3_minblack.tif", 0},
      {"bw_g3_minwhite.tif", 0},   {"bw_g4_minblack.tif", 0},   {"bw_g4_minwhite.tif", 0},
      {"gray8.tif", 1},            {"gray8_lzw.tif", 1},        {"gray16.tif", 0},
      {"palette4.tif", 0},         {"palette8.tif", 1},         {"rgb.tif", 2},
      {"rgba.tif", 2},             {"jpeg.tif", 2},             {"tiled.tif", 2},
      {"bigendian.tif", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string in = dir.Path(c.file), ref = dir.Path(std::string("ref_") + c.file);
    ASSERT_EQ(RunTool({"tiff2rgba", "-c", "none", in, ref}), 0);
    int w = 0, h = 0;
    std::vector<uint32_t> want;
    ASSERT_TRUE(ReadRgbaFile(ref, &w, &h, &want));
    Pages got;
    got.count = TIFFRead(&got.array, in.c_str());
    ASSERT_EQ(got.count, 1);
    const Bmp& page = got.array[0];
    ASSERT_EQ(page.width, w);
    ASSERT_EQ(page.height, h);
    EXPECT_EQ(page.colorClass, c.wantClass);
    // Differing pixels are counted and checked once, so a wrongly read page gives one failure
    // instead of one for each pixel.
    long differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) differ += BmpGetPixel(&page, x, y) != want[size_t(y) * w + x];
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(TiffFixtures, PageRangeAndDescriptions) {
  const TestFolder& dir = *folder_;
  std::string path = dir.Path("three_pages.tif");
  EXPECT_EQ(TIFFPageCount(path.c_str()), 3);
  // Page numbers start at 1, and the three pages have the classes 2, 1 and 0. From page 2 a count
  // of 5 is cut to the 2 pages left; 0 and 0 read the whole file; page 4 lies past the end and
  // gives 0 pages. The huge first number is expected to give one page of class 2, the class of
  // page 1.
  struct Case {
    int first, count, want;
    int firstClass;  // class of the first page read
  } cases[] = {{2, 5, 2, 1}, {0, 0, 3, 2}, {3, 1, 1, 0}, {1, 2, 2, 2}, {4, 1, 0, -1}, {300000000, 1, 1, 2}};
  for (const Case& c : cases) {
    Pages got;
    got.count = TIFFReadEx(&got.array, path.c_str(), c.first, c.count);
    EXPECT_EQ(got.count, c.want) << c.first << "+" << c.count;
    if (got.count > 0) {
      EXPECT_EQ(got.array[0].colorClass, c.firstClass) << c.first << "+" << c.count;
    }
  }
  Pages all;
  all.count = TIFFRead(&all.array, path.c_str());
  ASSERT_EQ(all.count, 3);
  EXPECT_EQ(all.array[0].text, nullptr);
  EXPECT_STREQ(all.array[1].text, "abc");

  // Written back, the description stays with its page.
  std::string copy = dir.Path("copy.tif");
  ASSERT_EQ(TIFFWrite(copy.c_str(), all.array, all.count), 1);
  std::string info;
  ASSERT_EQ(RunTool({"tiffinfo", copy}, &info), 0);
  EXPECT_NE(info.find("ImageDescription: abc"), std::string::npos) << info;
}

TEST(TiffOracle, WrittenTagsPerColourClass) {
  ORVA_NEED(HaveTools(), "libtiff tools or ImageMagick are not installed");
  TestFolder dir;
  // Besides the codec and sample layout of each class, the table pins how the resolution follows
  // the width: 1728 pixels give 200 per inch and 864 give 100.
  struct Case {
    int colorClass, width;
    std::vector<std::string> want;
  } cases[] = {
      {0, 1728,
       {"Image Width: 1728 Image Length: 2338", "Bits/Sample: 1", "Compression Scheme: CCITT Group 4",
        "Photometric Interpretation: min-is-white", "FillOrder: lsb-to-msb", "Resolution: 200, 200 pixels/inch",
        "Software: ORVADM 3.0.20-26", "Page Number: 0-1", "Subfile Type: multi-page document (2 = 0x2)",
        "Group 4 Options: (0 = 0x0)", "Orientation: row 0 top, col 0 lhs", "Planar Configuration: single image plane"}},
      {1, 864,
       {"Bits/Sample: 8", "Compression Scheme: AdobeDeflate", "Photometric Interpretation: min-is-black",
        "Resolution: 100, 100 pixels/inch", "Samples/Pixel: 1"}},
      {2, 1728, {"Bits/Sample: 8", "Photometric Interpretation: RGB color", "Samples/Pixel: 3"}},
      {3, 1728, {"Photometric Interpretation: RGB color", "Samples/Pixel: 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colorClass);
    Bmp page;
    ASSERT_EQ(BmpInit(&page, c.width, 2338, BmpWhite), 1);
    page.colorClass = c.colorClass;
    // Only the first 100 pixels of row 5 are black. The checks after reading back use pixel 0 and
    // pixel 100, the first white one after the run.
    for (int x = 0; x < 100; ++x) BmpSetPixel(&page, x, 5, BmpBlack);
    std::string path = dir.Path("class" + std::to_string(c.colorClass) + ".tif");
    ASSERT_EQ(TIFFWrite(path.c_str(), &page, 1), 1);
    std::string info;
    ASSERT_EQ(RunTool({"tiffinfo", path}, &info), 0);
    for (const std::string& line : c.want) EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    std::string dump;
    ASSERT_EQ(RunTool({"tiffdump", path}, &dump), 0);
    // 4294967295 is 2^32 - 1, the TIFF default for this tag, and means that the whole page is one
    // strip.
    EXPECT_NE(dump.find("RowsPerStrip (278) LONG (4) 1<4294967295>"), std::string::npos) << dump;
    // This holds for class 3 too, whose fourth sample is written without the tag that would
    // describe it.
    EXPECT_EQ(dump.find("ExtraSamples"), std::string::npos);
    // tiffcmp of the file against a copy made by tiffcp: libtiff reads every strip.
    ASSERT_EQ(RunTool({"tiffcp", path, dir.Path("copy.tif")}), 0);
    EXPECT_EQ(RunTool({"tiffcmp", path, dir.Path("copy.tif")}), 0);
    Bmp* back = nullptr;
    ASSERT_EQ(TIFFRead(&back, path.c_str()), 1);
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(BmpGetPixel(back, 0, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(BmpGetPixel(back, 100, 5) & 0xFFFFFF, 0xFFFFFFu);
    // BmpFree releases what the page holds; the array that TIFFRead allocated is freed separately,
    // after its pages.
    BmpFree(back);
    free(back);
    BmpFree(&page);
  }
}
