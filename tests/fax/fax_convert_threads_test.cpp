// FaxConvert of a TIFF document whose pages go through the conversion's threads side by
// side (black-and-white pages read ahead as bits, cut, centred or shrunk; gray and colour
// pages through the raster path, between them) must write exactly the files the
// one-thread writers give for the same pages fitted in turn: the pages in page order,
// nothing of one page in another's place. The same for an SFF document, whose pages are
// decoded as bits and written as they are.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "fax/fax_convert.h"
#include "fax/pdf_writer.h"
#include "fax/png_io.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "platform/clock.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/tiff_content.h"

namespace {

// A page whose boxes (their count tells the page apart) reach its bottom row unless
// whiteBottom, so that a page taller than the fax page is shrunk rather than cut.
Bmp NumberedPage(int width, int height, int number, bool whiteBottom, int colorClass) {
  Bmp page;
  BmpInit(&page, width, height, BmpWhite);
  const int inkHeight = whiteBottom ? height * 3 / 4 : height;
  for (int k = 0; k <= number; ++k)
    for (int y = 20 * k; y < inkHeight; y += 97)
      for (int dy = 0; dy < 9 && y + dy < inkHeight; ++dy)
        for (int x = 30 + 40 * k; x < 60 + 40 * k && x < width; ++x) {
          uint32_t ink = colorClass == BmpClassColor ? 0xFF2060A0u : colorClass == BmpClassGray ? 0xFF707070u : BmpBlack;
          BmpSetPixel(&page, x, y + dy, ink);
        }
  for (int x = 0; x < width; ++x) BmpSetPixel(&page, x, inkHeight - 1, BmpBlack);
  page.colorClass = colorClass;
  return page;
}

std::vector<Bmp> MixedDocument() {
  std::vector<Bmp> pages;
  for (int i = 0; i < 12; ++i) {
    switch (i % 6) {
      case 0: pages.push_back(NumberedPage(1728, 2376, i, false, BmpClassBilevel)); break;  // shrunk
      case 1: pages.push_back(NumberedPage(1728, 2500, i, true, BmpClassBilevel)); break;   // cut
      case 2: pages.push_back(NumberedPage(1001, 777, i, false, BmpClassBilevel)); break;   // centred
      case 3: pages.push_back(NumberedPage(1200, 1500, i, false, BmpClassGray)); break;
      case 4: pages.push_back(NumberedPage(1728, 2338, i, false, BmpClassBilevel)); break;  // as it is
      default: pages.push_back(NumberedPage(900, 1300, i, false, BmpClassColor)); break;
    }
  }
  return pages;
}

// The one-thread writers' TIFF, PDF and preview of the pages as want.tif, want.pdf and
// want.png.
void WriteWantedFiles(const TestFolder& folder, const Bmp* pages, int count) {
  ASSERT_EQ(TIFFWrite(folder.Path("want.tif").c_str(), pages, count), 1);
  ASSERT_EQ(PDFWriteFile(folder.Path("want.pdf").c_str(), pages, count), 1);
  ASSERT_EQ(PNGWriteThumbnail(folder.Path("want.png").c_str(), &pages[0], FaxPreviewWidth, FaxPreviewHeight), 1);
}

// FaxConvert of the document of count pages, three times: every page converted, each
// time the wanted files and the SFF file wantSff.
void ExpectConversionsGive(const TestFolder& folder, const std::vector<uint8_t>& data, int count,
                           const std::vector<uint8_t>& wantSff) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    int converted = 0;
    ASSERT_EQ(FaxConvert(data.data(), int32_t(data.size()), folder.Path("out.x").c_str(), FaxFormatAll, &converted),
              FaxFormatAll);
    EXPECT_EQ(converted, count);
    EXPECT_TRUE(ReadWholeFile(folder.Path("out.sff")) == wantSff);
    // A gray page's strip may come from another deflater than the one-thread writer's.
    EXPECT_TRUE(TiffPagesContent(folder.Path("out.tif")) == TiffPagesContent(folder.Path("want.tif")));
    EXPECT_EQ(TiffTagsWithoutStrips(folder.Path("out.tif")), TiffTagsWithoutStrips(folder.Path("want.tif")));
    EXPECT_TRUE(ReadWholeFile(folder.Path("out.pdf")) == ReadWholeFile(folder.Path("want.pdf")));
    EXPECT_TRUE(ReadWholeFile(folder.Path("out.png")) == ReadWholeFile(folder.Path("want.png")));
  }
}

TEST(FaxConvertThreads, PagesGoIntoTheFilesInOrderAsTheOneThreadWritersWriteThem) {
  setenv("TZ", "UTC", 1);
  tzset();
  PlatformUseVirtualClock(1719835200, 0);  // the PDF creation date
  TestFolder folder;
  std::vector<Bmp> pages = MixedDocument();
  const std::string input = folder.Path("in.tif");
  ASSERT_EQ(TIFFWrite(input.c_str(), pages.data(), int(pages.size())), 1);
  for (Bmp& p : pages) BmpFree(&p);

  // The one-thread writers on the pages read back and fitted in turn.
  Bmp* fitted = nullptr;
  const int count = TIFFRead(&fitted, input.c_str());
  ASSERT_EQ(count, 12);
  SFFDocument sff;
  SFFDocumentBegin(&sff, count);
  for (int i = 0; i < count; ++i) {
    BmpFit(&fitted[i], FaxPageWidth, FaxPageHeight);
    SFFDocumentAddPage(&sff, &fitted[i], fitted[i].colorClass != BmpClassBilevel);
  }
  uint32_t sffSize = 0;
  uint8_t* sffBytes = SFFDocumentFinish(&sff, &sffSize);
  ASSERT_TRUE(sffBytes);
  const std::vector<uint8_t> wantSff(sffBytes, sffBytes + sffSize);
  free(sffBytes);
  ASSERT_NO_FATAL_FAILURE(WriteWantedFiles(folder, fitted, count));
  for (int i = 0; i < count; ++i) BmpFree(&fitted[i]);
  free(fitted);

  ExpectConversionsGive(folder, ReadWholeFile(input), count, wantSff);
}

TEST(FaxConvertThreads, SffPagesGoIntoTheFilesAsTheOneThreadWritersWriteThem) {
  setenv("TZ", "UTC", 1);
  tzset();
  PlatformUseVirtualClock(1719835200, 0);
  TestFolder folder;
  // Pages of rising and falling height, so that the blocks of pages written are taken
  // again by pages of another size.
  std::vector<Bmp> pages;
  const int heights[4] = {2300, 2450, 2292, 2400};
  for (int i = 0; i < 12; ++i) pages.push_back(NumberedPage(1728, heights[i % 4], i, false, BmpClassBilevel));
  uint32_t size = 0;
  uint8_t* doc = SFFWrite(pages.data(), int(pages.size()), &size);
  ASSERT_TRUE(doc);
  const std::vector<uint8_t> data(doc, doc + size);
  free(doc);
  for (Bmp& p : pages) BmpFree(&p);

  // The one-thread writers on the pages read as rasters.
  Bmp* read = nullptr;
  const int count = SFFRead(&read, data.data(), uint32_t(data.size()));
  ASSERT_EQ(count, 12);
  ASSERT_NO_FATAL_FAILURE(WriteWantedFiles(folder, read, count));
  for (int i = 0; i < count; ++i) BmpFree(&read[i]);
  free(read);
  ExpectConversionsGive(folder, data, count, data);  // the SFF file is the document itself
}

}  // namespace
