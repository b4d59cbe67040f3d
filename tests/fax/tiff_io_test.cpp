// TIFF reading codes and limits, the pixel forms the writer produces, appending, and
// the clean-up of a failed write.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "fax/tiff_io.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/fax_test_support.h"

namespace {

// Owns the array a read returns and frees the pages before the array. An error code below zero in
// count skips the loop, and a null array is harmless to free, so a refused read can be held here
// too.
struct Pages {
  Bmp* array = nullptr;
  int count = 0;
  ~Pages() {
    for (int i = 0; i < count; ++i) BmpFree(&array[i]);
    free(array);
  }
};

// A little-endian TIFF of one 8-bit gray directory claiming width x height pixels
// whose data is not there.
std::vector<uint8_t> HeaderOnlyTiff(uint32_t width, uint32_t height) {
  // The 8-byte header: little-endian mark, the number 42, and the offset 8, which places the
  // directory right after the header.
  std::vector<uint8_t> d = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // TIFF wants the tags in ascending order. The strip is said to start at offset 8 and to hold
  // width x height bytes, yet the file ends after the directory: 8 + 2 + 9 * 12 + 4 = 122 bytes,
  // whatever size is claimed.
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1},
                 {262, 3, 1},     {273, 4, 8},      {277, 3, 1},      {278, 4, height},
                 {279, 4, width * height}};
  // Low byte first, and bits above the 16th are dropped. put32 relies on that: it passes the full
  // value for the low half, then the value shifted down by 16.
  auto put16 = [&](uint32_t v) { d.push_back(uint8_t(v)), d.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v), put16(v >> 16); };
  put16(sizeof entries / sizeof entries[0]);
  for (const Entry& e : entries) {
    // Each entry holds one value. A 16-bit value may be written as 32 bits because in
    // little-endian order its two bytes still come first in the field.
    put16(e.tag), put16(e.type), put32(1), put32(e.value);
  }
  // A next-directory offset of 0 ends the chain, so the file has one page.
  put32(0);
  return d;
}

// The raw bytes of row y of page `dir` (uncompressing as libtiff does).
std::vector<uint8_t> RawRow(const std::string& path, int dir, int y) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  std::vector<uint8_t> row;
  if (!tif) return row;
  // A page that cannot be selected or a row that cannot be read gives an empty vector, which no
  // wanted row equals. Each row overwrites the one before, so row y is what remains.
  if (TIFFSetDirectory(tif, uint16_t(dir))) {
    row.resize(TIFFScanlineSize(tif));
    for (int r = 0; r <= y; ++r)  // the codecs read rows in order only
      if (TIFFReadScanline(tif, row.data(), uint32_t(r), 0) < 0) {
        row.clear();
        break;
      }
  }
  TIFFClose(tif);
  return row;
}

// The multiplication copies v into all three colour bytes: 0x40 gives 0xFF404040. v must not
// exceed 255, or it would carry into the next byte.
uint32_t Gray8(uint32_t v) { return 0xFF000000u | v * 0x010101u; }

}  // namespace

TEST(TiffRead, MissingFileAndBadArguments) {
  TestFolder dir;
  std::string missing = dir.Path("none.tif");
  LogCapture log;
  // A pointer that is never followed; it only has to be recognisable afterwards.
  Bmp* pages = reinterpret_cast<Bmp*>(8);
  EXPECT_EQ(TIFFRead(&pages, missing.c_str()), -207);
  EXPECT_EQ(pages, reinterpret_cast<Bmp*>(8));  // untouched before the file is open
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("TIFF error in ", 0), 0u) << log.Lines()[0];
  EXPECT_TRUE(log.Contains(missing));
  // Null arguments give -1, apart from the -207 of a file that cannot be opened. TIFFPageCount has
  // no error codes here and answers 0.
  EXPECT_EQ(TIFFRead(nullptr, missing.c_str()), -1);
  EXPECT_EQ(TIFFRead(&pages, nullptr), -1);
  EXPECT_EQ(TIFFPageCount(missing.c_str()), 0);
}

TEST(TiffRead, HugePageIsRefusedBeforeAllocation) {
  TestFolder dir;
  // The last two cases have one side just over 32768 and the other side 1, so each side is checked
  // on its own, however few pixels the page has. The first would need 40000 * 40000 * 4 bytes, or
  // 6.4 GB, as a raster.
  struct Case {
    uint32_t width, height;
    int want;
  } cases[] = {{40000, 40000, -6}, {32769, 1, -6}, {1, 32769, -6}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = HeaderOnlyTiff(c.width, c.height);
    std::string path = dir.Path("huge.tif");
    ASSERT_TRUE(WriteWholeFile(path, file.data(), file.size()));
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    Bmp* pages = nullptr;
    EXPECT_EQ(TIFFRead(&pages, path.c_str()), c.want) << c.width << "x" << c.height;
    EXPECT_EQ(pages, nullptr);
    getrusage(RUSAGE_SELF, &after);
    // On Linux ru_maxrss is the peak in kilobytes, so the bound is 64 MiB, far below the raster of
    // the first case.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
  }
}

TEST(TiffRead, RefusedPageReleasesEverything) {
  TestFolder dir;
  std::string path = dir.Path("three.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  for (int page = 0; page < 3; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // The second page is a CMYK-style page with an ink set the RGBA interface refuses.
    if (page == 1) {
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
      TIFFSetField(tif, TIFFTAG_INKSET, 2);
    } else {
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    }
    uint8_t row[8] = {};
    for (uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(tif, row, y, 0);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  LogCapture log;
  Bmp* pages = nullptr;
  // The first page is readable, but one refused page fails the whole read: the caller gets the
  // code and no array, so there is nothing to free.
  EXPECT_EQ(TIFFRead(&pages, path.c_str()), -103);
  EXPECT_EQ(pages, nullptr);
  EXPECT_TRUE(log.Contains("TIFF error in " + path + ": ")) << (log.Lines().empty() ? "" : log.Lines()[0]);
  // The same file read for page 1 alone succeeds, since the range stops before the refused page.
  Pages first;
  first.count = TIFFReadEx(&first.array, path.c_str(), 1, 1);
  EXPECT_EQ(first.count, 1);
}

TEST(TiffWrite, PixelFormsPerClass) {
  TestFolder dir;
  // Gray is (3 * red + 6 * green + blue) / 10, rounded down: pure red gives 765 / 10 = 76, and
  // 0x102030 gives 288 / 10 = 28. The nine bilevel pixels become the bits 1011 0010 1, padded with
  // zeros to 0xB2 0x80. The 17-pixel gray row covers eight gray pixels, eight mixed ones and one
  // left over.
  struct Case {
    const char* name;
    int colorClass;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> want;
  } cases[] = {
      {"gray of red", 1, {0xFFFF0000}, {76}},
      {"gray of white", 1, {BmpWhite}, {255}},
      {"gray of mixed", 1, {0xFF102030}, {(3 * 0x10 + 6 * 0x20 + 0x30) / 10}},
      {"rgb", 2, {0xFF112233}, {0x11, 0x22, 0x33}},
      {"rgba", 3, {0x80112233}, {0x11, 0x22, 0x33, 0x80}},
      // 1 = black; black and white come out exactly, gray 128 alternates.
      {"bilevel", 0, {BmpBlack, BmpWhite, BmpBlack, BmpBlack, BmpWhite, BmpWhite, BmpBlack, BmpWhite, BmpBlack}, {0xB2, 0x80}},
      {"bilevel gray", 0, {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080}, {0x50}},
      // Eight gray pixels go at once, eight with a colour one among them one by one.
      {"gray row of gray and colour", 1,
       {Gray8(0x40), Gray8(0x7F), Gray8(0), BmpWhite, Gray8(0x40), Gray8(0x7F), Gray8(0), BmpWhite,  //
        Gray8(0x40), Gray8(0x40), Gray8(0x40), 0xFFFF0000, Gray8(0x40), Gray8(0x40), 0xFF102030, Gray8(0x40), 0xFF404041},
       {0x40, 0x7F, 0, 255, 0x40, 0x7F, 0, 255, 0x40, 0x40, 0x40, 76, 0x40, 0x40, 28, 0x40, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bmp page;
    // The pixels go into the second row and the first stays white, so RawRow has to decode past a
    // row to reach them.
    ASSERT_EQ(BmpInit(&page, int(c.pixels.size()), 2, BmpWhite), 1);
    page.colorClass = c.colorClass;
    for (size_t x = 0; x < c.pixels.size(); ++x) BmpSetPixel(&page, int(x), 1, c.pixels[x]);
    std::string path = dir.Path("page.tif");
    ASSERT_EQ(TIFFWrite(path.c_str(), &page, 1), 1);
    std::vector<uint8_t> row = RawRow(path, 0, 1);
    if (c.colorClass == 0) {
      // Group 4 with fill order 2: libtiff hands the row back with the first pixel in 0x80.
      ASSERT_EQ(row.size(), c.want.size());
    }
    EXPECT_EQ(row, c.want);
    BmpFree(&page);
  }
}

// Pages coded ahead (on other threads) and written in order give the file that writing
// them directly gives, for every class and with or without a description.
TEST(TiffWrite, CodedPagesGiveTheSameFile) {
  TestFolder dir;
  std::vector<Bmp> pages(5);
  // Every class occurs, and class 0 comes back at the end, so a bilevel page is also written after
  // pages of the other classes. The sizes differ from page to page as well.
  const int classes[] = {0, 1, 2, 3, 0};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(BmpInit(&pages[i], 300 + 17 * i, 200 + 9 * i, BmpWhite), 1);
    pages[i].colorClass = classes[i];
    // The product can exceed 24 bits and then changes the low alpha bits too: at most 1862 *
    // 0x010203, which makes alpha 0x87. The RGBA page therefore has varying alpha.
    for (int y = 20; y < 120; ++y)
      for (int x = 10 * i; x < 250; ++x) BmpSetPixel(&pages[i], x, y, 0x80000000u | uint32_t(x * 7 + y) * 0x010203u);
  }
  pages[1].text = strdup("page two");
  std::string direct = dir.Path("direct.tif"), coded = dir.Path("coded.tif");
  ASSERT_EQ(TIFFWrite(direct.c_str(), pages.data(), 5), 1);
  TIFFDocument document;
  ASSERT_EQ(TIFFDocumentOpen(&document, coded.c_str(), "w", 5, TIFFDefaultQuality), 1);
  for (Bmp& page : pages) {
    TIFFCodedPage code;
    ASSERT_EQ(TIFFPageCode(&page, TIFFDefaultQuality, &code), 1);
    // Pages must be added in document order.
    ASSERT_EQ(TIFFDocumentAddCoded(&document, &code), 1);
  }
  // The file is compared only after closing, when it is complete.
  ASSERT_EQ(TIFFDocumentClose(&document), 1);
  std::vector<uint8_t> want = ReadWholeFile(direct);
  // Without this, two missing files would compare as equal.
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(ReadWholeFile(coded), want);
  for (Bmp& page : pages) BmpFree(&page);
}

TEST(TiffWrite, AppendNumbersTheNewPages) {
  TestFolder dir;
  std::string path = dir.Path("doc.tif");
  Bmp pages[2];
  ASSERT_EQ(BmpInit(&pages[0], 16, 4, BmpBlack), 1);
  ASSERT_EQ(BmpInit(&pages[1], 16, 4, BmpWhite), 1);
  pages[1].colorClass = 2;
  ASSERT_EQ(TIFFWrite(path.c_str(), pages, 1), 1);
  ASSERT_EQ(TIFFAppend(path.c_str(), pages, 2), 1);
  EXPECT_EQ(TIFFPageCount(path.c_str()), 3);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_TRUE(tif);
  // Numbers and totals count within one call: the first page keeps 0 of 1 from TIFFWrite, and the
  // two appended pages are 0 and 1 of 2, although the file then holds three.
  const uint16_t want[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int d = 0; d < 3; ++d) {
    ASSERT_TRUE(TIFFSetDirectory(tif, uint16_t(d)));
    // 99 is no wanted value, so a number that was not filled in shows up.
    uint16_t number = 99, total = 99;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &total));
    EXPECT_EQ(number, want[d][0]);
    EXPECT_EQ(total, want[d][1]);
  }
  TIFFClose(tif);
  BmpFree(&pages[0]);
  BmpFree(&pages[1]);
}

// A Group 4 page followed by a larger Deflate page: the library must not keep the first
// page's strip buffer for the second.
TEST(TiffRead, BilevelPageBeforeALargerGrayPage) {
  TestFolder dir;
  std::string path = dir.Path("mixed.tif");
  // Both pages have the same size in pixels, but the bilevel strip decodes to 216 * 2338 = 505008
  // bytes and the gray one to 1728 * 2338 = 4040064, eight times as many.
  Bmp pages[2];
  ASSERT_EQ(BmpInit(&pages[0], 1728, 2338, BmpWhite), 1);
  for (int x = 100; x < 200; ++x) BmpSetPixel(&pages[0], x, 100, BmpBlack);
  ASSERT_EQ(BmpInit(&pages[1], 1728, 2338, BmpWhite), 1);
  for (int y = 0; y < 2338; ++y)
    for (int x = 0; x < 1728; ++x) BmpSetPixel(&pages[1], x, y, 0xFF000000u | ((x * 7 + y * 13) % 256) * 0x010101u);
  pages[1].colorClass = BmpClassGray;
  ASSERT_EQ(TIFFWrite(path.c_str(), pages, 2), 1);
  Bmp* read = nullptr;
  ASSERT_EQ(TIFFRead(&read, path.c_str()), 2);
  EXPECT_EQ(BmpGetPixel(&read[0], 150, 100), BmpBlack);
  // The pattern formula at x 5, y 7: 35 + 91 = 126. The low byte is enough, as all three colour
  // bytes are equal.
  EXPECT_EQ(BmpGetPixel(&read[1], 5, 7) & 0xFF, uint32_t((5 * 7 + 7 * 13) % 256));
  for (int i = 0; i < 2; ++i) {
    BmpFree(&read[i]);
    BmpFree(&pages[i]);
  }
  free(read);
}

TEST(TiffWrite, FailuresReportAndRemoveTheFile) {
  TestFolder dir;
  {
    LogCapture log;
    Bmp page;
    ASSERT_EQ(BmpInit(&page, 4, 4, BmpWhite), 1);
    std::string bad = dir.Path("missing/x.tif");
    EXPECT_EQ(TIFFWrite(bad.c_str(), &page, 1), 0);
    EXPECT_TRUE(log.Contains("file write error: can't open <" + bad + ">"));
    // A page without pixels cannot be written: the new file is removed.
    Bmp pages[2] = {page, page};
    // Both array elements are copies that share the pixel buffer of page. Clearing the pointer in
    // the second changes only that copy, and BmpFree is called once, on page.
    pages[1].pixels = nullptr;
    std::string path = dir.Path("new.tif");
    // The first page is good, so the write fails only at the second, when the file has already
    // been started.
    EXPECT_EQ(TIFFWrite(path.c_str(), pages, 2), 0);
    EXPECT_TRUE(ReadWholeFile(path).empty());
    // An empty read could also mean an empty file; this shows that the name itself is gone.
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    // Appending to an existing file keeps it.
    ASSERT_EQ(TIFFWrite(path.c_str(), &page, 1), 1);
    EXPECT_EQ(TIFFAppend(path.c_str(), pages, 2), 0);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    BmpFree(&page);
  }
  EXPECT_EQ(TIFFWriteQ(nullptr, nullptr, 0, 5), 0);
}

TEST(TiffPixels, SwapAndGrayAverage) {
  // Alpha 0x11 and green 0x33 stay in place while 0x22 and 0x44 change places.
  EXPECT_EQ(PixelSwapRB(0x11223344), 0x11443322u);
  // This is the plain mean, 255 / 3 = 85, not the weighted gray the writer uses. Alpha does not
  // count: the second value has alpha 0 and still gives 255.
  EXPECT_EQ(PixelGrayAverage(0xFF0000FF), 85u);
  EXPECT_EQ(PixelGrayAverage(0x00FFFFFF), 255u);
}

TEST(TiffParse, DocumentsInMemoryAreFitted) {
  TestFolder dir;
  std::string path = dir.Path("src.tif");
  Bmp pages[2];
  // One page is smaller than 1728 x 2338 and one is exactly twice as large each way, so fitting
  // has to handle both.
  ASSERT_EQ(BmpInit(&pages[0], 1000, 1000, BmpBlack), 1);
  ASSERT_EQ(BmpInit(&pages[1], 3456, 4676, BmpBlack), 1);
  ASSERT_EQ(TIFFWrite(path.c_str(), pages, 2), 1);
  BmpFree(&pages[0]);
  BmpFree(&pages[1]);
  std::vector<uint8_t> doc = ReadWholeFile(path);
  Pages got;
  got.count = TIFFParse(&got.array, doc.data(), int(doc.size()));
  ASSERT_EQ(got.count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(got.array[i].width, 1728);
    EXPECT_EQ(got.array[i].height, 2338);
  }
  // The small page is centred, not enlarged: (1728 - 1000) / 2 = 364 and (2338 - 1000) / 2 = 669
  // is its first black pixel, and the one to its left is white margin.
  EXPECT_EQ(BmpGetPixel(&got.array[0], 364, 669), BmpBlack);
  EXPECT_EQ(BmpGetPixel(&got.array[0], 363, 669), BmpWhite);
  Pages second;
  second.count = TIFFParseEx(&second.array, doc.data(), int(doc.size()), 2, 1);
  EXPECT_EQ(second.count, 1);
  // Nothing is left in the temporary folder.
  EXPECT_EQ(RunTool({"find", dir.path(), "-name", "*.tif", "!", "-name", "src.tif"}, nullptr), 0);

  LogCapture log;
  const uint8_t junk[] = "not a tiff at all";
  Bmp* none = nullptr;
  // Data that is not TIFF gives 0 pages here, not one of the negative codes that TIFFRead returns.
  EXPECT_EQ(TIFFParse(&none, junk, int(sizeof junk)), 0);
  std::vector<std::string> lines = log.Lines();
  // First the line from opening the data as TIFF, then TIFFParse's own; their order is part of the
  // check.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("TIFF error in ", 0), 0u);
  EXPECT_EQ(lines[1], "error: TIFFParse: bad format");
}
