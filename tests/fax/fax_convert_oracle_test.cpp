// Fax document conversion checked by outside tools: the SFF file that FaxConvert writes
// for a gray page, decoded by sfftobmp, carries ink wherever the PDF of the same call,
// rendered by pdftoppm, shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/fax_convert.h"
#include "fax/tiff_io.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"
#include "tests/support/outside_tool.h"

namespace {

constexpr int kTile = 32;

// A fax page of anti-aliased strokes: thin bars whose core is mid gray and whose edges
// fade to white, as a blurred scan gives them; no pixel is pure black.
Bmp* BlurredGrayPage() {
  Bmp* page = BmpNew(FaxPageWidth, FaxPageHeight, BmpWhite);
  const uint8_t ramp[] = {220, 160, 96, 96, 96, 160, 220};
  for (int bar = 0; bar < 12; ++bar) {
    int top = 160 + bar * 192, left = 100 + (bar % 4) * 352;  // strokes stay inside tiles
    for (int y = top; y < top + 60; ++y)
      for (int i = 0; i < 7; ++i) {
        uint32_t g = ramp[i];
        BmpSetPixel(page, left + i, y, 0xFF000000u | g * 0x010101u);             // a stem
        BmpSetPixel(page, left + 20 + y - top, top + i, 0xFF000000u | g * 0x010101u);  // a stroke
      }
  }
  page->colorClass = BmpClassGray;
  return page;
}

// Tiles of kTile x kTile pixels that hold a pixel darker than the threshold (PGM or
// PBM pixels read from the page's colour bytes).
std::vector<bool> InkTiles(const Bmp* page, int width, int height) {
  int cols = (width + kTile - 1) / kTile, rows = (height + kTile - 1) / kTile;
  std::vector<bool> ink(size_t(cols) * rows, false);
  for (int y = 0; y < std::min(height, page->height); ++y)
    for (int x = 0; x < std::min(width, page->width); ++x)
      if ((BmpGetPixel(page, x, y) & 0xFF) < 128) ink[size_t(y / kTile) * cols + x / kTile] = true;
  return ink;
}

// A PGM (P5, 8 bit) as a gray page; null when it cannot be read.
Bmp* ReadPgm(const std::string& path) {
  std::vector<uint8_t> data = ReadWholeFile(path);
  std::string head(data.begin(), data.begin() + std::min<size_t>(data.size(), 64));
  int width = 0, height = 0, max = 0, used = 0;
  if (sscanf(head.c_str(), "P5 %d %d %d%n", &width, &height, &max, &used) != 3 || max != 255) return nullptr;
  size_t start = size_t(used) + 1;
  if (data.size() < start + size_t(width) * height) return nullptr;
  Bmp* page = BmpNew(width, height, BmpWhite);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) BmpSetPixel(page, x, y, 0xFF000000u | data[start + size_t(y) * width + x] * 0x010101u);
  return page;
}

TEST(FaxConvertOracle, GrayPageHasInkInTheSffWhereThePdfHasIt) {
  for (const char* tool : {"sfftobmp", "pdftoppm"})
    ORVA_NEED_TOOL(tool);
  TestFolder dir;
  Bmp* page = BlurredGrayPage();
  std::string tif = dir.Path("gray.tif");
  ASSERT_EQ(TIFFWrite(tif.c_str(), page, 1), 1);
  BmpDelete(page);
  std::vector<uint8_t> data = ReadWholeFile(tif);
  int pages = 0;
  std::string base = dir.Path("out.tif");
  ASSERT_EQ(FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatAll, &pages), FaxFormatAll);
  ASSERT_EQ(pages, 1);

  ASSERT_EQ(RunTool({"pdftoppm", "-gray", "-scale-to-x", std::to_string(FaxPageWidth), "-scale-to-y",
                     std::to_string(FaxPageHeight), "-singlefile", dir.Path("out.pdf"), dir.Path("pdf")}),
            0);
  ASSERT_EQ(RunTool({"sfftobmp", "-q", "-p", dir.Path("out.sff"), "-o", dir.Path("sff.pbm")}), 0);
  Bmp* pdf = ReadPgm(dir.Path("pdf.pgm"));
  Bmp* sff = ReadPbm(dir.Path("sff.pbm"));
  ASSERT_TRUE(pdf);
  ASSERT_TRUE(sff);
  std::vector<bool> pdfInk = InkTiles(pdf, FaxPageWidth, FaxPageHeight);
  std::vector<bool> sffInk = InkTiles(sff, FaxPageWidth, FaxPageHeight);
  int pdfTiles = 0, missing = 0, extra = 0;
  for (size_t i = 0; i < pdfInk.size(); ++i) {
    pdfTiles += pdfInk[i];
    missing += pdfInk[i] && !sffInk[i];
    extra += sffInk[i] && !pdfInk[i];
  }
  EXPECT_GT(pdfTiles, 20);
  EXPECT_EQ(missing, 0) << "tiles with ink in the PDF but none in the SFF";
  EXPECT_EQ(extra, 0) << "tiles with ink in the SFF but none in the PDF";
  BmpDelete(pdf);
  BmpDelete(sff);
}

}  // namespace
