// Reading TIFF pages as bits and out of order: a black-and-white page read as bits holds
// the pixels its raster holds (either photometric, odd widths), any other page is left
// to the raster path, and a page read by its number is the page read in turn. A long
// file read page by page does not stay in memory.
#include <gtest/gtest.h>
#include <string.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "fax/bmp.h"
#include "fax/page_samples.h"
#include "fax/tiff_io.h"
#include "fax/tiff_pages.h"
#include "tests/fax/support/child_memory.h"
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

// The library maps a file to read it: the pages of the mapping that were walked and read
// are let go as the reading goes on, so that a long document is not held in memory whole.
TEST(TiffPageBits, ReadingALongFileKeepsLittleOfItInMemory) {
  if (kSanitizerShadow) GTEST_SKIP() << "the sanitizers' allocators hold freed memory back";
  TestFolder folder;
  const std::string path = folder.Path("long.tif");
  // Fax pages stored uncompressed, 0.5 MB each: 20 MB in all.
  constexpr int kPages = 40;
  constexpr uint32_t kWidth = 1728, kHeight = 2292;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  std::vector<uint8_t> row(kWidth / 8);
  for (int i = 0; i < kPages; ++i) {
    SetBilevelPageTags(tif, kWidth, kHeight, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE);
    for (uint32_t y = 0; y < kHeight; ++y) {
      std::fill(row.begin(), row.end(), 0);
      row[(y + uint32_t(i)) % row.size()] = 0xF0;
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  const long fileKiB = long(ReadWholeFile(path).size() >> 10);

  ChildRun run = RunInChild([&] {
    TIFFPageReader reader;
    if (TIFFPagesOpen(&reader, path.c_str(), 1, 0) != 0 || reader.count != kPages) return 1;
    PageSamples bits;
    int rc = 0;
    for (int i = 0; i < kPages && rc == 0; ++i) {
      rc = TIFFPagesReadBits(&reader, i, &bits);
      if (rc == 0 && PageSamplesRow(&bits, 0)[i % (kWidth / 8)] != 0x0F) rc = 2;
    }
    PageSamplesFree(&bits);
    TIFFPagesClose(&reader);
    return rc;
  });
  EXPECT_EQ(run.exitCode, 0);
  // A page's bits and the library's buffers (about 3 MB); the whole file is 20 MB.
  EXPECT_LT(run.addedKiB, fileKiB / 2) << "file " << fileKiB << " KiB";
}

}  // namespace
