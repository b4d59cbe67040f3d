// Memory of a conversion hardly grows with the pages: FaxConvert and TIFFToSFF of a
// 500-page document take at most 1.5 times what they take for 20 pages (each page is
// written out as it is done; the input is not held twice, nor kept resident by reading
// it). Peak memory is
// measured in a child process; the pages are text-like black-and-white fax pages (a
// short letter each) made here.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fax/fax_convert.h"
#include "tests/fax/support/child_memory.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/tiff_page_tags.h"

namespace {

// Lines of text on a page: a short letter.
constexpr uint32_t kTextLines = 15;

// A Group 4 TIFF of count fax pages, each with kTextLines lines of "words" (black boxes of
// varied widths) that differ from page to page, written row by row.
std::string TextPagesTiff(const std::string& path, int count) {
  const uint32_t width = 1728, height = 2292;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_TRUE(tif);
  if (!tif) return path;
  std::vector<uint8_t> row(width / 8);
  for (int i = 0; i < count; ++i) {
    SetBilevelPageTags(tif, width, height, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    uint32_t seed = 7u + uint32_t(i) * 7919u;
    for (uint32_t y = 0; y < height; ++y) {
      std::fill(row.begin(), row.end(), 0);
      const uint32_t line = (y - 150) / 52, within = (y - 150) % 52;
      if (y >= 150 && line < kTextLines && within < 24) {
        uint32_t s = seed + line * 104729u + within / 8;
        for (uint32_t x = 120; x < width - 120;) {
          s = s * 1103515245u + 12345u;
          uint32_t word = 8 + (s >> 16) % 60, gap = 6 + (s >> 8) % 14;
          for (uint32_t k = x; k < std::min(x + word, width - 120); ++k) row[k / 8] |= uint8_t(0x80 >> (k % 8));
          x += word + gap;
        }
      }
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return path;
}

class FaxMemoryFlat : public ::testing::Test {
 protected:
  TestFolder folder_;
};

TEST_F(FaxMemoryFlat, FiveHundredPagesTakeLittleMoreThanTwenty) {
  if (kSanitizerShadow) GTEST_SKIP() << "the sanitizers' allocators hold freed memory back";
  struct Document {
    int pages;
    std::string path;
    std::vector<uint8_t> data;
  } documents[] = {{20, TextPagesTiff(folder_.Path("p20.tif"), 20), {}},
                   {500, TextPagesTiff(folder_.Path("p500.tif"), 500), {}}};
  for (Document& d : documents) d.data = ReadWholeFile(d.path);
  long convertKiB[2] = {}, toSffKiB[2] = {};
  for (int k = 0; k < 2; ++k) {
    const Document& d = documents[k];
    SCOPED_TRACE(d.pages);
    const std::string base = folder_.Path("out" + std::to_string(d.pages) + ".x");
    ChildRun convert = RunInChild([&] {
      int pages = 0;
      FaxFormatMask written = FaxConvert(d.data.data(), int32_t(d.data.size()), base.c_str(), FaxFormatAll, &pages);
      return written == FaxFormatAll && pages == d.pages ? 0 : 1;
    });
    EXPECT_EQ(convert.exitCode, 0);
    ChildRun toSff = RunInChild([&] {
      int32_t size = 0, pages = 0;
      uint8_t* sff = TIFFToSFF(d.path.c_str(), &size, &pages);
      const bool ok = sff && size > 0 && pages == d.pages;
      free(sff);
      return ok ? 0 : 1;
    });
    EXPECT_EQ(toSff.exitCode, 0);
    convertKiB[k] = convert.addedKiB;
    toSffKiB[k] = toSff.addedKiB;
  }
  printf("FaxConvert %ld / %ld KiB, TIFFToSFF %ld / %ld KiB at 20 / 500 pages\n", convertKiB[0], convertKiB[1],
         toSffKiB[0], toSffKiB[1]);
  // Both measure 1.0-1.3 times, quiet or loaded, on two cores or eight (the whole
  // document held in memory gave 3.6 times, its file kept mapped 1.4-1.9 times).
  EXPECT_LE(convertKiB[1] * 2, convertKiB[0] * 3) << "FaxConvert";
  EXPECT_LE(toSffKiB[1] * 2, toSffKiB[0] * 3) << "TIFFToSFF";
}

}  // namespace
