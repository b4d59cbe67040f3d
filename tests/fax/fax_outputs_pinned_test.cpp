// The files of the document conversions pinned by their CRC-32: FaxConvert, TIFFToSFF
// and TIFFToPDF of a few documents (bilevel pages that are shrunk, a gray, a colour and a
// tall page, an SFF document) must keep giving exactly these bytes whatever the way the
// pages are read and written. The values were taken from the whole-document code; they
// hold for the zlib, libtiff and libpng of the build machine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "common/crc32.h"
#include "fax/fax_convert.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "platform/clock.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"

namespace {

// A page with a black frame, a box whose size tells the page apart and a diagonal.
Bmp FramedPage(int width, int height, int index) {
  Bmp page;
  BmpInit(&page, width, height, BmpWhite);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool frame = x < 8 || y < 8 || x >= width - 8 || y >= height - 8;
      bool box = x > 40 && x < 300 && y > 40 && y < 80 + 30 * index;
      bool diagonal = std::abs(x * height / width - y) < 3;
      if (frame || box || diagonal) BmpSetPixel(&page, x, y, BmpBlack);
    }
  return page;
}

// A 1000 x 800 gray ramp, a colour page and a tall bilevel page whose bottom is white.
std::vector<Bmp> MixedPages() {
  std::vector<Bmp> pages(3);
  BmpInit(&pages[0], 1000, 800, BmpWhite);
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1000; ++x) BmpSetPixel(&pages[0], x, y, 0xFF000000u | ((x + y) / 8 % 256) * 0x010101u);
  pages[0].colorClass = BmpClassGray;
  BmpInit(&pages[1], 1728, 2338, BmpWhite);
  for (int y = 100; y < 1200; ++y)
    for (int x = 100; x < 1500; ++x)
      BmpSetPixel(&pages[1], x, y, 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | 0x40);
  pages[1].colorClass = BmpClassColor;
  pages[2] = FramedPage(1728, 2300, 2);
  Bmp tall;
  BmpInit(&tall, 1728, 2500, BmpWhite);
  for (int y = 0; y < 2300; ++y) memcpy(BmpRow(&tall, y), BmpRow(&pages[2], y), 1728 * 4);
  BmpFree(&pages[2]);
  pages[2] = tall;
  return pages;
}

std::vector<Bmp> ShrunkPages() {
  std::vector<Bmp> pages;
  for (int i = 0; i < 2; ++i) pages.push_back(FramedPage(3456, 4676, i));
  return pages;
}

void FreePages(std::vector<Bmp>* pages) {
  for (Bmp& p : *pages) BmpFree(&p);
}

uint32_t FileCrc(const std::string& path) {
  std::vector<uint8_t> data = ReadWholeFile(path);
  EXPECT_FALSE(data.empty()) << path;
  return Crc32(0, data.data(), data.size());
}

class FaxOutputsPinned : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    PlatformUseVirtualClock(1719835200, 0);  // the PDF creation date
  }
  std::string TiffOf(std::vector<Bmp> pages, const char* name) {
    std::string path = folder_.Path(name);
    EXPECT_EQ(TIFFWrite(path.c_str(), pages.data(), int(pages.size())), 1);
    FreePages(&pages);
    return path;
  }
  // CRCs of the .sff, .pdf, .tif and .png files of FaxConvert with every file wanted.
  std::vector<uint32_t> ConvertCrcs(const std::vector<uint8_t>& data, const char* base) {
    std::string path = folder_.Path(base);
    int pages = 0;
    EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), (path + ".x").c_str(), FaxFormatAll, &pages),
              FaxFormatAll);
    std::vector<uint32_t> crcs;
    for (const char* ext : {".sff", ".pdf", ".tif", ".png"}) crcs.push_back(FileCrc(path + ext));
    return crcs;
  }
  TestFolder folder_;
};

std::string Hex(const std::vector<uint32_t>& crcs) {
  std::string text;
  char item[16];
  for (uint32_t c : crcs) {
    snprintf(item, sizeof item, "0x%08Xu, ", c);
    text += item;
  }
  return text;
}

TEST_F(FaxOutputsPinned, FaxConvertOfTiffAndSff) {
  std::string shrunk = TiffOf(ShrunkPages(), "shrunk.tif");
  std::string mixed = TiffOf(MixedPages(), "mixed.tif");
  std::vector<Bmp> sffPages = {FramedPage(1728, 1100, 0), FramedPage(1728, 2300, 1)};
  uint32_t size = 0;
  uint8_t* sff = SFFWrite(sffPages.data(), 2, &size);
  FreePages(&sffPages);
  std::vector<uint8_t> sffData(sff, sff + size);
  free(sff);
  // A standard-resolution page (its rows doubled) whose lines are 2048 pixels wide: the
  // page is 2048 pixels wide, the coded 1728 of them on the left.
  std::vector<uint8_t> wideStandard = sffData;
  const size_t header = wideStandard[10] | wideStandard[11] << 8;
  wideStandard[header + 2] = 0;
  wideStandard[header + 6] = 2048 & 0xFF;
  wideStandard[header + 7] = 2048 >> 8;

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<uint32_t> crcs;  // .sff, .pdf, .tif, .png
  } cases[] = {
      {"shrunk", ReadWholeFile(shrunk), {0xE74A5C89u, 0xF74FD682u, 0xBAD789BFu, 0x051A743Fu}},
      {"mixed", ReadWholeFile(mixed), {0x8475BE74u, 0x0574BC60u, 0x166B0C7Cu, 0xBF1FABB1u}},
      {"sff", sffData, {0x299D497Du, 0x3B2F293Fu, 0x5DF6F708u, 0xFB295C8Bu}},
      {"sff standard wide", wideStandard, {0x170A0E17u, 0x3D8FB164u, 0x8D70C625u, 0x633C8676u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> got = ConvertCrcs(c.data, c.name);
    EXPECT_EQ(got, c.crcs) << Hex(got);
  }
}

TEST_F(FaxOutputsPinned, TiffToSffAndTiffToPdf) {
  struct Case {
    const char* name;
    std::string tiff;
    uint32_t sff, pdf;
  } cases[] = {
      {"shrunk", TiffOf(ShrunkPages(), "shrunk.tif"), 0xD9E33596u, 0x4E2486D0u},
      {"mixed", TiffOf(MixedPages(), "mixed.tif"), 0xB0C1B530u, 0x8E9817A5u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t size = 0, pages = 0;
    uint8_t* sff = TIFFToSFF(c.tiff.c_str(), &size, &pages);
    ASSERT_TRUE(sff);
    uint32_t sffCrc = Crc32(0, sff, size_t(size));
    free(sff);
    std::string pdf = folder_.Path(std::string(c.name) + ".pdf");
    ASSERT_EQ(TIFFToPDF(c.tiff.c_str(), pdf.c_str()), 1);
    uint32_t pdfCrc = FileCrc(pdf);
    EXPECT_EQ(sffCrc, c.sff) << Hex({sffCrc});
    EXPECT_EQ(pdfCrc, c.pdf) << Hex({pdfCrc});
  }
}

}  // namespace
