// Black-and-white pages as bits: the rows of a page fitted to the fax page must be
// exactly the pixels BmpFit gives its raster (centred, cut, shrunk to gray; odd widths
// and offsets), and each writer must give from them the bytes it gives from that
// raster (PDF image, TIFF strip, SFF records, PNG preview).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "fax/bmp.h"
#include "fax/fax_convert.h"
#include "fax/page_memory.h"
#include "fax/page_samples.h"
#include "fax/pdf_writer.h"
#include "fax/png_io.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "tests/fax/support/fax_test_support.h"

namespace {

// A page with a frame, scattered boxes and noise; blank below whiteFrom (image rows).
// With aligned, every box and dot covers whole 4 x 4 cells, so that a shrink by half
// gives only black and white.
Bmp InkedPage(int width, int height, int whiteFrom, bool aligned, unsigned seed) {
  Bmp page;
  BmpInit(&page, width, height, BmpWhite);
  std::mt19937 random(seed);
  auto dot = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < std::min(height, whiteFrom)) BmpSetPixel(&page, x, y, BmpBlack);
  };
  const int cell = aligned ? 4 : 1;
  for (int k = 0; k < 300; ++k) {
    int x = int(random() % unsigned(width)) / cell * cell, y = int(random() % unsigned(height)) / cell * cell;
    int w = aligned ? 4 * (1 + int(random() % 6)) : 1 + int(random() % 23);
    int h = aligned ? 4 * (1 + int(random() % 4)) : 1 + int(random() % 9);
    for (int dy = 0; dy < h; ++dy)
      for (int dx = 0; dx < w; ++dx) dot(x + dx, y + dy);
  }
  if (!aligned)
    for (int x = 0; x < width; ++x) dot(x, 0), dot(x, std::min(height, whiteFrom) - 1);
  return page;
}

// The page's pixels as bits, 1 = white, padding 0.
PageSamples BitsOf(const Bmp* page) {
  PageSamples bits;
  EXPECT_EQ(PageSamplesAllocate(&bits, page->width, page->height), 1);
  for (int y = 0; y < page->height; ++y) {
    uint8_t* row = PageSamplesRow(&bits, y);
    memset(row, 0, bits.rowBytes);
    for (int x = 0; x < page->width; ++x)
      if (BmpGetPixel(page, x, y) == BmpWhite) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
  return bits;
}

// The rows of an Adobe Deflate strip as the library keeps it (fill order 2: every byte's
// bits reversed); empty when it does not inflate.
std::vector<uint8_t> InflatedStrip(std::vector<uint8_t> strip) {
  TIFFReverseBits(strip.data(), tmsize_t(strip.size()));
  std::vector<uint8_t> out(size_t(FaxPageWidth) * FaxPageHeight * 4);
  uLongf size = uLongf(out.size());
  if (uncompress(out.data(), &size, strip.data(), uLong(strip.size())) != Z_OK) return {};
  out.resize(size);
  return out;
}

struct Shape {
  const char* name;
  int width, height, whiteFrom;
  bool aligned;
};

const Shape kShapes[] = {
    {"fax page as it is", 1728, 2338, 2338, false},
    {"narrow and short: centred at an odd bit", 1000, 800, 800, false},
    {"odd width: padding bits", 1001, 801, 801, false},
    {"tall with white bottom rows: cut", 1728, 2500, 2300, false},
    {"tall with ink at the bottom: shrunk to gray", 1728, 2376, 2376, false},
    {"twice the fax page: shrunk by half", 3456, 4676, 4676, false},
    {"wide and short: shrunk, centred", 2000, 1000, 1000, false},
    {"shrunk to black and white only", 3456, 4676, 4676, true},
    {"shrunk a little, odd width: boxes off the byte edges", 1901, 2401, 2401, false},
    {"wide and short: three columns a box", 5184, 1200, 1200, false},
    {"very wide: boxes of more than eight columns", 17280, 400, 400, false},
};

TEST(FittedRows, AreThePixelsOfTheFittedRaster) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    Bmp raster = InkedPage(s.width, s.height, s.whiteFrom, s.aligned, unsigned(s.width + s.height));
    PageSamples bits = BitsOf(&raster);
    BmpFit(&raster, FaxPageWidth, FaxPageHeight);
    FittedPage fitted;
    FittedPagePlan(&fitted, &bits, FaxPageWidth, FaxPageHeight);
    ASSERT_EQ(fitted.width, raster.width);
    ASSERT_EQ(fitted.height, raster.height);
    EXPECT_EQ(fitted.colorClass, raster.colorClass);
    FittedRows rows;
    ASSERT_EQ(FittedRowsBegin(&rows, &fitted), 1);
    std::vector<uint32_t> pixels(size_t(fitted.width));
    int wrong = 0;
    for (int y = 0; y < fitted.height && wrong < 5; ++y) {
      FittedRowsPixels(&rows, y, pixels.data());
      if (memcmp(pixels.data(), BmpRow(&raster, y), pixels.size() * 4) != 0) {
        ADD_FAILURE() << "row " << y << " differs";
        ++wrong;
      }
    }
    BmpFree(&raster);
    PageSamplesFree(&bits);
  }
}

// Also with the fitted rows made once for every writer (one block kept from shape to
// shape, pages of every size).
TEST(FittedRows, WritersGiveTheBytesOfTheFittedRaster) {
  TestFolder folder;
  uint8_t* block = nullptr;
  size_t capacity = 0;
  for (bool madeOnce : {false, true})
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(std::string(s.name) + (madeOnce ? ", rows made once" : ""));
    Bmp raster = InkedPage(s.width, s.height, s.whiteFrom, s.aligned, unsigned(s.width * 3 + s.height));
    PageSamples bits = BitsOf(&raster);
    raster.text = strdup(s.name);  // the page description goes into the TIFF page
    bits.text = strdup(s.name);
    BmpFit(&raster, FaxPageWidth, FaxPageHeight);
    FittedPage fitted;
    FittedPagePlan(&fitted, &bits, FaxPageWidth, FaxPageHeight);
    if (madeOnce) {
      ASSERT_EQ(FittedPageMakeSamples(&fitted, &block, &capacity), 1);
      // Rows that are the page's own are not copied.
      EXPECT_TRUE(fitted.samples || FittedPageContiguous(&fitted) == bits.data);
    }
    const int dither = raster.colorClass != BmpClassBilevel;

    PDFImage fromRaster, fromBits;
    ASSERT_EQ(PDFPageSamples(&fromRaster, &raster), 1);
    ASSERT_EQ(PDFImageCompress(&fromRaster), 1);
    ASSERT_EQ(PDFImageFromFitted(&fromBits, &fitted), 1);
    EXPECT_EQ(fromBits.colorClass, fromRaster.colorClass);
    EXPECT_EQ(std::vector<uint8_t>(fromBits.data, fromBits.data + fromBits.size),
              std::vector<uint8_t>(fromRaster.data, fromRaster.data + fromRaster.size));
    // A gray page's PDF stream serves as its TIFF strip: the same rows.
    TIFFCodedPage stripOfStream;
    if (fitted.colorClass == BmpClassGray && fromBits.colorClass == BmpClassGray) {
      ASSERT_EQ(TIFFPageCodeFromStream(&fitted, fromBits.data, fromBits.size, &stripOfStream), 1);
      EXPECT_EQ(stripOfStream.width, fitted.width);
      EXPECT_EQ(stripOfStream.height, fitted.height);
      EXPECT_EQ(stripOfStream.colorClass, BmpClassGray);
      EXPECT_EQ(stripOfStream.text, s.name);
    } else if (fitted.colorClass != BmpClassGray) {
      EXPECT_EQ(TIFFPageCodeFromStream(&fitted, fromBits.data, fromBits.size, &stripOfStream), 0);
    }
    PDFImageFree(&fromRaster);
    PDFImageFree(&fromBits);

    TIFFCodedPage stripOfRaster, stripOfBits;
    ASSERT_EQ(TIFFPageCode(&raster, TIFFDefaultQuality, &stripOfRaster), 1);
    ASSERT_EQ(TIFFPageCodeFitted(&fitted, TIFFDefaultQuality, &stripOfBits), 1);
    EXPECT_EQ(stripOfBits.colorClass, stripOfRaster.colorClass);
    EXPECT_EQ(stripOfBits.strip, stripOfRaster.strip);
    EXPECT_TRUE(stripOfBits.hasText);
    EXPECT_EQ(stripOfBits.text, stripOfRaster.text);
    if (!stripOfStream.strip.empty()) {
      EXPECT_FALSE(InflatedStrip(stripOfRaster.strip).empty());
      EXPECT_EQ(InflatedStrip(stripOfStream.strip), InflatedStrip(stripOfRaster.strip));
    }

    ByteBuffer recordsOfRaster, recordsOfBits;
    ASSERT_EQ(SFFPageCode(&raster, dither, &recordsOfRaster), 1);
    ASSERT_EQ(SFFPageCodeFitted(&fitted, dither, &recordsOfBits), 1);
    EXPECT_EQ(std::vector<uint8_t>(recordsOfBits.data, recordsOfBits.data + recordsOfBits.size),
              std::vector<uint8_t>(recordsOfRaster.data, recordsOfRaster.data + recordsOfRaster.size));
    ByteBufferFree(&recordsOfRaster);
    ByteBufferFree(&recordsOfBits);

    std::string a = folder.Path("raster.png"), b = folder.Path("bits.png");
    ASSERT_EQ(PNGWriteThumbnail(a.c_str(), &raster, FaxPreviewWidth, FaxPreviewHeight), 1);
    ASSERT_EQ(PNGWriteThumbnailOfFitted(b.c_str(), &fitted, FaxPreviewWidth, FaxPreviewHeight), 1);
    EXPECT_EQ(ReadWholeFile(b), ReadWholeFile(a));

    BmpFree(&raster);
    PageSamplesFree(&bits);
  }
  PageMemoryRelease(block, capacity);
}

}  // namespace
