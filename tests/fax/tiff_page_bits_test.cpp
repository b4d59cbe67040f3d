// Reading TIFF pages as bits and out of order: a black-and-white page read as bits holds
// the pixels its raster holds (either photometric, odd widths), any other page is left
// to the raster path, and a page read by its number is the page read in turn.
#include <gtest/gtest.h>
#include <string.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "fax/bmp.h"
#include "fax/page_samples.h"
#include "fax/tiff_io.h"
#include "fax/tiff_pages.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/tiff_page_tags.h"

namespace {

// A one-bit page of width x height, uncompressed, with a diagonal and a box; 1 bits are
// black under min-is-white, white under min-is-black.
void AddBilevelPage(TIFF* tif, int width, int height, int photometric) {
  SetBilevelPageTags(tif, uint32_t(width), uint32_t(height), COMPRESSION_NONE, uint16_t(photometric));
  std::vector<uint8_t> row(size_t(width + 7) / 8);
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x)
      if (x == y || (x > 5 && x < 20 && y > 3 && y < 9)) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
  }
  TIFFWriteDirectory(tif);
}

// The page's raster pixels from its bits.
std::vector<uint32_t> PixelsOf(const PageSamples* bits) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < bits->height; ++y)
    for (int x = 0; x < bits->width; ++x)
      pixels.push_back((PageSamplesRow(bits, y)[x >> 3] >> (7 - (x & 7))) & 1 ? BmpWhite : BmpBlack);
  return pixels;
}

std::vector<uint32_t> PixelsOf(const Bmp* page) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < page->height; ++y) pixels.insert(pixels.end(), BmpRow(page, y), BmpRow(page, y) + page->width);
  return pixels;
}

TEST(TiffPageBits, BilevelPagesAsBitsOtherPagesLeftToTheRaster) {
  TestFolder folder;
  std::string path = folder.Path("pages.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  AddBilevelPage(tif, 61, 40, PHOTOMETRIC_MINISWHITE);
  AddBilevelPage(tif, 64, 33, PHOTOMETRIC_MINISBLACK);
  TIFFClose(tif);
  Bmp gray;
  BmpInit(&gray, 30, 20, 0xFF808080u);
  gray.colorClass = BmpClassGray;
  ASSERT_EQ(TIFFAppend(path.c_str(), &gray, 1), 1);
  BmpFree(&gray);

  TIFFPageReader reader;
  ASSERT_EQ(TIFFPagesOpen(&reader, path.c_str(), 1, 0), 0);
  ASSERT_EQ(reader.count, 3);
  PageSamples bits;
  Bmp page{};
  // Backwards: each page found by its number.
  EXPECT_EQ(TIFFPagesReadBits(&reader, 2, &bits), TIFFReadNotBilevel);
  for (int index : {1, 0}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(TIFFPagesReadBits(&reader, index, &bits), 0);
    ASSERT_EQ(TIFFPagesReadAt(&reader, index, &page), 0);
    EXPECT_EQ(bits.width, page.width);
    EXPECT_EQ(bits.height, page.height);
    EXPECT_EQ(PixelsOf(&bits), PixelsOf(&page));
    // The padding bits of the last byte of each row are 0.
    if (bits.width % 8) {
      for (int y = 0; y < bits.height; ++y) {
        EXPECT_EQ(PageSamplesRow(&bits, y)[bits.rowBytes - 1] & (0xFF >> (bits.width % 8)), 0) << y;
      }
    }
  }
  // Then in turn, from the first page on.
  Bmp inTurn{};
  reader.read = 0;
  for (int index = 0; index < 3; ++index) {
    ASSERT_EQ(TIFFPagesRead(&reader, &inTurn), 0);
    ASSERT_EQ(TIFFPagesReadAt(&reader, index, &page), 0);
    EXPECT_EQ(PixelsOf(&inTurn), PixelsOf(&page)) << index;
  }
  BmpFree(&inTurn);
  BmpFree(&page);
  PageSamplesFree(&bits);
  TIFFPagesClose(&reader);
}

}  // namespace
