// The files of the document conversions pinned by their CRC-32: FaxConvert, TIFFToSFF
// and TIFFToPDF of a few documents (bilevel pages that are shrunk, a gray, a colour and a
// tall page, an SFF document) must keep giving exactly these files whatever the way the
// pages are read and written. SFF and PNG files are pinned byte for byte. PDF and TIFF
// files hold Deflate streams, whose bytes depend on the deflater: they are pinned with
// every stream inflated (PDF: the file's text with each image's samples in place of its
// stream and without its length line; TIFF: each page's tags and decoded strip). The
// values were taken from the whole-document code; they hold for the libtiff and libpng
// of the build machine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>
#include <time.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/crc32.h"
#include "fax/fax_convert.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "platform/clock.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"
#include "tests/fax/support/tiff_content.h"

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

// The inflated form of a zlib stream, or false when the bytes are not one.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = uInt(size);
  out->clear();
  int rc = Z_OK;
  uint8_t chunk[65536];
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END && z.avail_in == 0;
}

// CRC of a PDF file with its Deflate streams inflated: each "/Length n" line of a
// compressed stream is left out and the stream's bytes are its samples.
uint32_t PdfContentCrc(const std::string& path) {
  std::vector<uint8_t> file = ReadWholeFile(path);
  EXPECT_FALSE(file.empty()) << path;
  const std::string text(file.begin(), file.end());
  const std::string open = "stream\r\n", close = "\r\nendstream\r\n", length = "    /Length ";
  std::vector<uint8_t> out, samples;
  size_t at = 0;
  for (;;) {
    size_t s = text.find(open, at);
    while (s != std::string::npos && s > 0 && text[s - 1] == 'd') s = text.find(open, s + 1);  // "endstream"
    if (s == std::string::npos) break;
    size_t body = s + open.size(), e = text.find(close, body);
    if (e == std::string::npos) break;
    if (!Inflate(file.data() + body, e - body, &samples)) {
      out.insert(out.end(), file.begin() + long(at), file.begin() + long(e));
      at = e;
      continue;
    }
    size_t l = text.rfind(length, s);
    if (l == std::string::npos || l < at) l = s;
    out.insert(out.end(), file.begin() + long(at), file.begin() + long(l));
    size_t lineEnd = l == s ? s : text.find("\r\n", l) + 2;
    out.insert(out.end(), file.begin() + long(lineEnd), file.begin() + long(body));
    out.insert(out.end(), samples.begin(), samples.end());
    at = e;
  }
  // The cross-reference offsets move with the streams' sizes: the tail is left out.
  size_t xref = text.rfind("\r\nxref\r\n");
  if (xref != std::string::npos && xref >= at) out.insert(out.end(), file.begin() + long(at), file.begin() + long(xref));
  return Crc32(0, out.data(), out.size());
}

// CRC of a TIFF file's pages as read through the library (tiff_content.h).
uint32_t TiffContentCrc(const std::string& path) {
  std::vector<uint8_t> content = TiffPagesContent(path);
  return Crc32(0, content.data(), content.size());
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
  // CRCs of the .sff, .pdf (inflated), .tif (decoded) and .png files of FaxConvert with
  // every file wanted.
  std::vector<uint32_t> ConvertCrcs(const std::vector<uint8_t>& data, const char* base) {
    std::string path = folder_.Path(base);
    int pages = 0;
    EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), (path + ".x").c_str(), FaxFormatAll, &pages),
              FaxFormatAll);
    std::vector<uint32_t> crcs;
    crcs.push_back(FileCrc(path + ".sff"));
    crcs.push_back(PdfContentCrc(path + ".pdf"));
    crcs.push_back(TiffContentCrc(path + ".tif"));
    crcs.push_back(FileCrc(path + ".png"));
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
      {"shrunk", ReadWholeFile(shrunk), {0xE74A5C89u, 0xB09BB8AEu, 0x18F20B22u, 0x051A743Fu}},
      {"mixed", ReadWholeFile(mixed), {0x8475BE74u, 0x64C39152u, 0xCFD3B6CFu, 0xBF1FABB1u}},
      {"sff", sffData, {0x299D497Du, 0xD8412197u, 0x6FCE500Eu, 0xFB295C8Bu}},
      {"sff standard wide", wideStandard, {0x170A0E17u, 0xCA729A70u, 0x3CA4CC4Cu, 0x633C8676u}},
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
      {"shrunk", TiffOf(ShrunkPages(), "shrunk.tif"), 0xD9E33596u, 0x044DE52Au},
      {"mixed", TiffOf(MixedPages(), "mixed.tif"), 0xB0C1B530u, 0x5A475878u},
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
    uint32_t pdfCrc = PdfContentCrc(pdf);
    EXPECT_EQ(sffCrc, c.sff) << Hex({sffCrc});
    EXPECT_EQ(pdfCrc, c.pdf) << Hex({pdfCrc});
  }
}

}  // namespace
