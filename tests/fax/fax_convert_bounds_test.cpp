// Fax document conversion of damaged and oversized documents: a TIFF whose directory
// cannot be read fails whole and leaves no file; a page that cannot be allocated fails
// the conversion and removes what was written; a cut SFF keeps its pages and says so;
// pages and documents beyond the raster bounds are refused before their memory is
// taken. Peak memory is measured in a child process (getrusage of the child).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fax/fax_convert.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/child_memory.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"
#include "tests/fax/support/tiff_page_tags.h"

namespace {

// A page with a black box whose size tells the page apart.
Bmp BoxPage(int width, int height, int index) {
  Bmp page;
  BmpInit(&page, width, height, BmpWhite);
  for (int y = 10; y < 20 + 10 * index; ++y)
    for (int x = 10; x < 60; ++x) BmpSetPixel(&page, x, y, BmpBlack);
  return page;
}

std::vector<uint8_t> TiffOfPages(const std::string& path, const std::vector<std::pair<int, int>>& sizes) {
  std::vector<Bmp> pages;
  for (size_t i = 0; i < sizes.size(); ++i) pages.push_back(BoxPage(sizes[i].first, sizes[i].second, int(i)));
  EXPECT_EQ(TIFFWrite(path.c_str(), pages.data(), int(pages.size())), 1);
  for (Bmp& p : pages) BmpFree(&p);
  return ReadWholeFile(path);
}

// A one-page Group 4 TIFF of white rows, written row by row (its raster is never held).
std::vector<uint8_t> WhiteTiff(const std::string& path, uint32_t width, uint32_t height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_TRUE(tif);
  if (!tif) return {};
  SetBilevelPageTags(tif, width, height, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
  std::vector<uint8_t> row((width + 7) / 8, 0);
  for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
  TIFFClose(tif);
  return ReadWholeFile(path);
}

class FaxConvertBounds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(ProcessTempFolder().empty()); }
  TestFolder folder_;
};

TEST_F(FaxConvertBounds, TiffCutAfterItsSecondPageFailsAndWritesNothing) {
  std::string path = folder_.Path("four.tif");
  std::vector<uint8_t> data = TiffOfPages(path, {{1728, 2338}, {1728, 2338}, {1728, 2338}, {1728, 2338}});
  // The third page's strip starts where the second page ends.
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_TRUE(tif);
  ASSERT_TRUE(TIFFSetDirectory(tif, 2));
  uint64_t* offsets = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
  size_t cut = size_t(offsets[0]);
  TIFFClose(tif);
  unlink(path.c_str());
  ASSERT_LT(cut, data.size());
  data.resize(cut);

  LogCapture log;
  int pages = 7;
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), folder_.Path("out.tif").c_str(), FaxFormatAll, &pages), 0);
  EXPECT_EQ(pages, 0);
  EXPECT_TRUE(log.Contains("fax error: bad TIFF format: page 3 can't be read"));
  std::vector<std::string> names = FolderNames(folder_.path());
  EXPECT_TRUE(names.empty()) << names[0];
  EXPECT_TRUE(ProcessTempFiles().empty());
}

TEST_F(FaxConvertBounds, PageThatCannotBeAllocatedFailsTheWholeConversion) {
  if (kSanitizerShadow) GTEST_SKIP() << "the address space limit does not apply under the sanitizers";
  // Two fax pages, then a gray one of 8000 x 8000 (244 MiB of raster) that the limit
  // refuses (a black-and-white page is read as bits, 8 MB at that size).
  std::vector<Bmp> pages = {BoxPage(1728, 2338, 0), BoxPage(1728, 2338, 1), BoxPage(8000, 8000, 2)};
  pages[2].colorClass = BmpClassGray;
  ASSERT_EQ(TIFFWrite(folder_.Path("in.tif").c_str(), pages.data(), int(pages.size())), 1);
  for (Bmp& p : pages) BmpFree(&p);
  std::vector<uint8_t> data = ReadWholeFile(folder_.Path("in.tif"));
  unlink(folder_.Path("in.tif").c_str());
  std::string base = folder_.Path("out.tif");
  ChildRun run = RunInChild(
      [&] {
        LogCapture log;
        int pages = 7;
        FaxFormatMask written = FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatAll, &pages);
        return written == 0 && pages == 0 && log.Contains("fax error: ") ? 0 : 1;
      },
      // What the process has mapped now and room for a few fax pages, not for the big one.
      160 + [] {
        long pages = 0;
        FILE* f = fopen("/proc/self/statm", "r");
        if (f && fscanf(f, "%ld", &pages) != 1) pages = 0;
        if (f) fclose(f);
        return pages * sysconf(_SC_PAGESIZE) >> 20;
      }());
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> names = FolderNames(folder_.path());
  EXPECT_TRUE(names.empty()) << names[0];
}

TEST_F(FaxConvertBounds, CutSffKeepsThePagesReadAndSaysHowItEnded) {
  std::vector<Bmp> pages = {BoxPage(1728, 2292, 0), BoxPage(1728, 2292, 1), BoxPage(1728, 2292, 2)};
  uint32_t size = 0;
  uint8_t* sff = SFFWrite(pages.data(), 3, &size);
  for (Bmp& p : pages) BmpFree(&p);
  // Cut inside the third page's records.
  std::vector<uint8_t> data(sff, sff + size - 30);
  free(sff);
  LogCapture log;
  int count = 0;
  std::string base = folder_.Path("rx.sff");
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatSFF | FaxFormatTIFF, &count),
            FaxFormatSFF | FaxFormatTIFF);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(log.Contains("fax error: SFF document ends after page 3"));
  EXPECT_EQ(TIFFPageCount(folder_.Path("rx.tif").c_str()), 3);
}

TEST_F(FaxConvertBounds, OversizedDocumentsAreRefusedBeforeTheirMemoryIsTaken) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* line;
  } cases[] = {
      {"one white 32768 x 32768 page", WhiteTiff(folder_.Path("huge.tif"), 32768, 32768),
       "fax error: TIFF page 1 too large"},
      {"5000 one-line SFF pages", OneLinePagesSff(5000), "fax error: document too large (more than 500 pages)"},
  };
  unlink(folder_.Path("huge.tif").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.data.size(), 300000u);
    std::string base = folder_.Path("out.x");
    ChildRun run = RunInChild([&] {
      LogCapture log;
      int pages = 7;
      FaxFormatMask written = FaxConvert(c.data.data(), int32_t(c.data.size()), base.c_str(), FaxFormatAll, &pages);
      return written == 0 && pages == 0 && log.Contains(c.line) ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.addedKiB, 32 * 1024 * kShadowFactor) << "KiB taken";
    EXPECT_TRUE(FolderNames(folder_.path()).empty());
  }
}

TEST_F(FaxConvertBounds, ManyPagesWithinTheBoundTakeTheMemoryOfOnePage) {
  std::vector<uint8_t> data = OneLinePagesSff(400);
  std::string base = folder_.Path("rx.sff");
  ChildRun run = RunInChild([&] {
    int pages = 0;
    FaxFormatMask written = FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatSFF | FaxFormatPNG, &pages);
    return written == (FaxFormatSFF | FaxFormatPNG) && pages == 400 ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  // One 1728 x 2292 page is 15 MiB; 400 of them held at once would be 6 GiB.
  EXPECT_LT(run.addedKiB, 64 * 1024 * kShadowFactor) << "KiB taken";
}

}  // namespace

namespace {

// A one-page-per-directory TIFF of count pages of width x height, each page's rows
// written one at a time (the raster is never held): 8-bit gray Deflate rows of one
// value, or white Group 4 rows.
std::vector<uint8_t> PlainPagesTiff(const std::string& path, int count, uint32_t width, uint32_t height, bool gray) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_TRUE(tif);
  if (!tif) return {};
  std::vector<uint8_t> row(gray ? width : (width + 7) / 8, gray ? 0x80 : 0);
  for (int i = 0; i < count; ++i) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, gray ? 8 : 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, gray ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  std::vector<uint8_t> data = ReadWholeFile(path);
  unlink(path.c_str());
  return data;
}

}  // namespace

// A page of one row is still fitted to and written as a whole fax page: 5000 such pages
// (a small file) are refused at once, as the same pages as SFF are.
TEST_F(FaxConvertBounds, ManyOneRowTiffPagesAreRefusedAsTheirSffIs) {
  std::vector<uint8_t> data = PlainPagesTiff(folder_.Path("rows.tif"), 5000, 1728, 1, false);
  ASSERT_LT(data.size(), 1000000u);
  LogCapture log;
  int pages = 7;
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), folder_.Path("out.x").c_str(), FaxFormatAll, &pages), 0);
  EXPECT_EQ(pages, 0);
  EXPECT_TRUE(log.Contains("fax error: document too large (more than 500 pages)")) << testing::PrintToString(log.Lines());
  EXPECT_TRUE(FolderNames(folder_.path()).empty());
}

// Three gray 8192 x 8192 pages (256 MiB of raster each) are converted with at most two
// pages' raster held at once: the pool of page rasters is bounded by bytes.
TEST_F(FaxConvertBounds, LargeGrayPagesTakeAtMostTwoPagesOfRaster) {
  std::vector<uint8_t> data = PlainPagesTiff(folder_.Path("gray.tif"), 3, 8192, 8192, true);
  ASSERT_LT(data.size(), 1000000u);
  std::string base = folder_.Path("out.tif");
  ChildRun run = RunInChild([&] {
    int pages = 0;
    FaxFormatMask written = FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatAll, &pages);
    return written == FaxFormatAll && pages == 3 ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  const long pageKiB = 8192L * 8192 * 4 / 1024;
  EXPECT_LT(run.addedKiB, (2 * pageKiB + 64 * 1024) * kShadowFactor) << "KiB taken";
}

// SFFRead hands back every page at once: it stops at the document's raster bound and
// says so, the result being the pages read.
TEST_F(FaxConvertBounds, SffReadStopsAtTheDocumentBoundAndSaysSo) {
  std::vector<uint8_t> data = OneLinePagesSff(40);  // 40 pages of 1728 x 2292, 15.1 MiB each
  const int64_t pageBytes = int64_t{1728} * 2292 * 4;
  const int fit = int(BmpMaxDocumentRasterBytes / pageBytes);
  ASSERT_LT(fit, 40);
  ChildRun run = RunInChild([&] {
    LogCapture log;
    Bmp* pages = nullptr;
    int n = SFFRead(&pages, data.data(), uint32_t(data.size()));
    for (int i = 0; i < n; ++i) BmpFree(&pages[i]);
    free(pages);
    const std::string line = "SFFRead: " + std::to_string(fit) + " of 40 pages read: ";
    return n == fit && log.Contains(line) ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_LT(run.addedKiB, (BmpMaxDocumentRasterBytes / 1024 + 32 * 1024) * kShadowFactor) << "KiB taken";
}

// The log says what happened: a refused document with its page count; a base path
// without a file name once, as such; a file that fails while written with its path and
// the reason.
TEST_F(FaxConvertBounds, LogLinesSayWhatHappened) {
  {
    // 40 white pages of 32768 x 2048: each within the page bound, together above the
    // document's.
    std::vector<uint8_t> data = PlainPagesTiff(folder_.Path("many.tif"), 40, 32768, 2048, false);
    LogCapture log;
    int pages = 7;
    EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), folder_.Path("out.tif").c_str(), FaxFormatAll, &pages), 0);
    EXPECT_EQ(pages, 0);
    EXPECT_TRUE(log.Contains("fax error: document too large (40 pages)"));
  }
  {
    std::vector<Bmp> pages = {BoxPage(1728, 2292, 0)};
    uint32_t size = 0;
    uint8_t* sff = SFFWrite(pages.data(), 1, &size);
    BmpFree(&pages[0]);
    LogCapture log;
    const std::string base = folder_.path() + "/";
    EXPECT_EQ(FaxConvert(sff, int32_t(size), base.c_str(), FaxFormatAll, nullptr), 0);
    free(sff);
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("fax error: no file name in path <" + base + ">"), std::string::npos) << lines[0];
    EXPECT_TRUE(FolderNames(folder_.path()).empty());
  }
}

// A PDF or TIFF file that cannot be written whole (here: the file size limit) is logged
// with its path and the reason, and its bit is missing from the result.
TEST_F(FaxConvertBounds, OutputThatFailsIsLoggedWithItsFileAndReason) {
  // Pages of noise: their PDF images and TIFF strips are far larger than the limit.
  std::vector<Bmp> pages;
  for (int i = 0; i < 2; ++i) {
    Bmp page;
    BmpInit(&page, 1728, 2292, BmpWhite);
    uint32_t seed = 12345u + i;
    for (int y = 0; y < 2292; ++y)
      for (int x = 0; x < 1728; ++x) {
        seed = seed * 1103515245u + 12345u;
        if (seed >> 31) BmpSetPixel(&page, x, y, BmpBlack);
      }
    pages.push_back(page);
  }
  uint32_t size = 0;
  uint8_t* sff = SFFWrite(pages.data(), 2, &size);
  for (Bmp& p : pages) BmpFree(&p);
  std::vector<uint8_t> data(sff, sff + size);
  free(sff);
  const std::string base = folder_.Path("out.sff");
  ChildRun run = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    LogCapture log;
    int count = 0;
    FaxFormatMask written =
        FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatPDF | FaxFormatTIFF | FaxFormatPNG, &count);
    bool pdf = log.Contains("fax error: can't write <" + folder_.Path("out.pdf") + ">: ");
    bool tiff = log.Contains("fax error: can't write <" + folder_.Path("out.tif") + ">: ");
    return written == FaxFormatPNG && count == 2 && pdf && tiff ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> names = FolderNames(folder_.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "out.png");
}
