// PDF writer against poppler and qpdf: the files pass qpdf's structure check, the
// images that pdfimages extracts hold exactly the pixels of the pages, and pdftoppm
// renders each page as the raster it came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/pdf_writer.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/support/outside_tool.h"

namespace {

// A PNM picture (P4, P5 or P6, maxval 255) as 0xRRGGBB values, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

bool ReadPnm(const std::string& path, Picture* out) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  size_t at = 0;
  auto token = [&]() {
    while (at < bytes.size() && (isspace(bytes[at]) || bytes[at] == '#')) {
      if (bytes[at] == '#') while (at < bytes.size() && bytes[at] != '\n') ++at;
      else ++at;
    }
    std::string t;
    while (at < bytes.size() && !isspace(bytes[at])) t += char(bytes[at++]);
    return t;
  };
  std::string magic = token();
  out->width = std::stoi(token());
  out->height = std::stoi(token());
  if (magic != "P4") token();  // maxval
  ++at;
  size_t n = size_t(out->width) * out->height;
  out->rgb.assign(n, 0);
  if (magic == "P4") {
    size_t rowBytes = (out->width + 7) / 8;
    if (bytes.size() < at + rowBytes * out->height) return false;
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x)
        out->rgb[size_t(y) * out->width + x] =
            (bytes[at + y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? 0 : 0xFFFFFF;
  } else if (magic == "P5") {
    if (bytes.size() < at + n) return false;
    for (size_t i = 0; i < n; ++i) out->rgb[i] = bytes[at + i] * 0x010101u;
  } else if (magic == "P6") {
    if (bytes.size() < at + 3 * n) return false;
    for (size_t i = 0; i < n; ++i)
      out->rgb[i] = (uint32_t(bytes[at + 3 * i]) << 16) | (bytes[at + 3 * i + 1] << 8) | bytes[at + 3 * i + 2];
  } else {
    return false;
  }
  return true;
}

// 1 when the pixel and its eight neighbours inside the page have one colour.
bool InsideUniformArea(const Bmp* page, int x, int y) {
  uint32_t centre = BmpGetPixel(page, x, y);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int nx = x + dx, ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < page->width && ny < page->height && BmpGetPixel(page, nx, ny) != centre)
        return false;
    }
  return true;
}

// Pixels of the page and the picture whose colours differ by more than tolerance in
// any channel; with interiorOnly, pixels beside a colour change are not compared.
long CountDifferences(const Bmp* page, const Picture& picture, int tolerance, bool interiorOnly = false) {
  long diff = 0;
  for (int y = 0; y < page->height; ++y)
    for (int x = 0; x < page->width; ++x) {
      if (interiorOnly && !InsideUniformArea(page, x, y)) continue;
      uint32_t a = BmpGetPixel(page, x, y) & 0xFFFFFF, b = picture.rgb[size_t(y) * picture.width + x];
      for (int shift = 0; shift < 24; shift += 8)
        if (abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
          ++diff;
          break;
        }
    }
  return diff;
}

// Three pages: an ITU chart (bilevel), a gray wedge and a colour checkerboard.
std::vector<Bmp> TestPages() {
  std::vector<Bmp> pages(3);
  Bmp* chart = ReadPbm(ItuChartPath(1));
  if (chart) {
    pages[0] = *chart;
    free(chart);
  } else {
    BmpInit(&pages[0], 1728, 2338, BmpWhite);
  }
  BmpInit(&pages[1], 300, 200, BmpWhite);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) BmpSetPixel(&pages[1], x, y, 0xFF000000u | ((x * 255 / 299) * 0x010101u));
  BmpInit(&pages[2], 240, 160, BmpWhite);
  const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF804020u};
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) BmpSetPixel(&pages[2], x, y, colours[(x / 40 + y / 40) % 5]);
  return pages;
}

class PdfOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdfimages", "pdftoppm"})
      ORVA_NEED_TOOL(tool);
    pages_ = TestPages();
    path_ = folder_.Path("doc.pdf");
    ASSERT_EQ(PDFWriteFile(path_.c_str(), pages_.data(), int(pages_.size())), 1);
  }
  void TearDown() override {
    for (Bmp& p : pages_) BmpFree(&p);
  }
  TestFolder folder_;
  std::vector<Bmp> pages_;
  std::string path_;
};

TEST_F(PdfOracleTest, QpdfFindsNoFault) {
  std::string out;
  EXPECT_EQ(RunTool({"qpdf", "--check", path_}, &out), 0) << out;
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  Bmp one;
  BmpInit(&one, 1, 1, BmpBlack);
  std::string single = folder_.Path("single.pdf");
  ASSERT_EQ(PDFWriteFile(single.c_str(), &one, 1), 1);
  EXPECT_EQ(RunTool({"qpdf", "--check", single}, &out), 0) << out;
  BmpFree(&one);
}

TEST_F(PdfOracleTest, ExtractedImagesHoldThePagePixels) {
  std::string list;
  ASSERT_EQ(RunTool({"pdfimages", "-list", path_}, &list), 0);
  EXPECT_NE(list.find("1728  " + std::to_string(pages_[0].height) + "  gray    1   1"), std::string::npos) << list;
  EXPECT_NE(list.find("300   200  gray    1   8"), std::string::npos) << list;
  EXPECT_NE(list.find("240   160  rgb     3   8"), std::string::npos) << list;

  std::string prefix = folder_.Path("img");
  ASSERT_EQ(RunTool({"pdfimages", path_, prefix}), 0);
  const char* names[] = {"img-000.pbm", "img-001.ppm", "img-002.ppm"};
  for (int i = 0; i < 3; ++i) {
    Picture picture;
    std::string listing;
    RunTool({"ls", folder_.path()}, &listing);
    ASSERT_FALSE(ReadWholeFile(folder_.Path(names[i])).empty()) << listing;
    ASSERT_TRUE(ReadPnm(folder_.Path(names[i]), &picture)) << names[i];
    ASSERT_EQ(picture.width, pages_[i].width);
    ASSERT_EQ(picture.height, pages_[i].height);
    EXPECT_EQ(CountDifferences(&pages_[i], picture, 0), 0) << names[i];
  }
}

TEST_F(PdfOracleTest, RenderedPagesShowTheRasters) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::string page = std::to_string(i + 1), prefix = folder_.Path("r" + page);
    ASSERT_EQ(RunTool({"pdftoppm", "-f", page, "-l", page, "-singlefile", "-scale-to-x",
                       std::to_string(pages_[i].width), "-scale-to-y", std::to_string(pages_[i].height), path_,
                       prefix}),
              0);
    Picture picture;
    ASSERT_TRUE(ReadPnm(prefix + ".ppm", &picture));
    ASSERT_EQ(picture.width, pages_[i].width);
    ASSERT_EQ(picture.height, pages_[i].height);
    // Resampling may move a colour boundary by a pixel; inside each area of one colour
    // the rendering must be the raster.
    long total = long(picture.width) * picture.height;
    EXPECT_LT(CountDifferences(&pages_[i], picture, 8, true), total / 200);
  }
}

}  // namespace
