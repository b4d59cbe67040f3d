// The transmission report: each case's report band compared with the same lines drawn
// by themselves, the fax page moved below it, the PDF read back with pdfimages; the
// page count of TIFF and SFF documents; the refusals.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "common/times.h"
#include "dialog/framework/dialog_context.h"
#include "fax/fax_print.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "platform/text_render.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"
#include "tests/support/outside_tool.h"

namespace {

constexpr int32_t kStart = 1709213825;  // 29.02.2024 13:37:05 UTC

// count fax pages, each with a stripe pattern in its top rows and a black bottom row.
std::vector<Bmp> FaxPages(int count) {
  // BmpInit gives each element its own pixels and the vector does not release them, so whoever
  // takes the pages has to pass them to Free.
  std::vector<Bmp> pages(count);
  for (Bmp& p : pages) {
    BmpInit(&p, 1728, 2338, BmpWhite);
    for (int y = 0; y < 40; y += 4)
      for (int x = 0; x < 1728; ++x) BmpSetPixel(&p, x, y, BmpBlack);
    // The SFF writer leaves out trailing white rows. Without this black row at 2337 a page would
    // end after the last stripe, row 36, and the reader would bring it back at its minimum height
    // of 2292 rows.
    for (int x = 0; x < 1728; ++x) BmpSetPixel(&p, x, 2337, BmpBlack);
  }
  return pages;
}

void Free(std::vector<Bmp>* pages) {
  for (Bmp& p : *pages) BmpFree(&p);
}

// The expected report page: lines drawn by themselves over the moved page.
Bmp* ExpectedPage(const Bmp* fax, const std::vector<std::string>& values) {
  // The caller owns the returned page and releases it with BmpDelete. values must hold seven
  // entries, one per label, as the loop below reads values[0] to values[6].
  Bmp* page = BmpNew(1728, 2338, BmpWhite);
  // Fax row 0 lands on page row 600 and fax row 1737 on the last one, 2337. The bottom 600 fax
  // rows, the black one among them, fall off the page. A pixel takes 4 bytes.
  for (int y = 600; y < 2338; ++y) memcpy(BmpRow(page, y), BmpRow(fax, y - 600), 1728 * 4);
  BmpCreateDC(page);
  DrawContext* dc = static_cast<DrawContext*>(page->dc);
  DrawRectangle(dc, 100, 100, 1628, 550);
  TextFont* font = TextFontCreate("Arial", 40, 500);
  dc->font = font;
  TextDrawLine(dc, 370, 120, "Faxsendebericht", TextAlignCenter);
  // The literal is split after \xDC because a hex escape takes in every hex digit that follows,
  // and the b and e of the word are hex digits.
  const char* labels[] = {"Von:", "An:", "Beginn:", "Ende:", "Umfang:", "\xDC" "bertragung:", "Status:"};
  // Labels end at x 360 and values start at x 370. The baseline step is 48, so the lines run from
  // y 184 to y 184 + 48 * 6 = 472, inside the band above row 600.
  for (int i = 0; i < 7; ++i) {
    TextDrawLine(dc, 360, 184 + 48 * i, labels[i], TextAlignRight);
    TextDrawLine(dc, 370, 184 + 48 * i, values[i].c_str(), TextAlignLeft);
  }
  // The context is detached from the font before the font is deleted, since the page and its
  // context live on in the caller.
  dc->font = nullptr;
  TextFontDelete(font);
  return page;
}

class SendReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ProcessTempFolder().empty());
    // In POSIX notation XST-1 is one hour ahead of UTC and has no summer time, so kStart is
    // 14:37:05 in local time whatever the machine's own zone is.
    setenv("TZ", "XST-1", 1);
    tzset();
  }
  // The one image of the PDF as pdfimages extracts it.
  Bmp* PdfImage(const std::string& pdf) {
    std::string prefix = folder_.Path("img");
    // pdfimages numbers its output from 000 and uses the .pbm suffix for one-bit images, so the
    // report page has to be stored in the PDF as a one-bit image to be found here.
    if (RunTool({"pdfimages", pdf, prefix}) != 0) return nullptr;
    return ReadPbm(prefix + "-000.pbm");
  }
  TestFolder folder_;
};

FaxReport Report(const char* station, int cause, int sent, int options) {
  FaxReport r;
  // Fields that are not set below stay zero, so a case depends on nothing but the values given
  // here.
  memset(&r, 0, sizeof r);
  r.startTime = kStart;
  r.endTime = kStart + 95;
  strcpy(r.sender, "Kanzlei M\xFCller");
  strcpy(r.number, "0301234567");
  strcpy(r.remoteStationId, station);
  r.cause = cause;
  r.rate = 14400;
  r.options = int16_t(options);
  r.pagesSent = uint16_t(sent);
  return r;
}

TEST_F(SendReportTest, ReportLinesAboveTheMovedPage) {
  ORVA_NEED_TOOL("pdfimages");
  char start[128], end[128];
  TimeFormatLong(kStart, start, sizeof start);
  TimeFormatLong(kStart + 95, end, sizeof end);
  // The expected texts follow from the inputs. An empty station leaves the bare number, otherwise
  // it is added in brackets and quotes. Sending 1 of 3 pages adds the sent count to the extent,
  // and a single page takes the singular. Option 1 gives the high resolution text, 0 the normal
  // one. Causes 0 and 0x3315 both read OK, while 0x3314 is printed in hex with its explanation.
  struct Case {
    const char* name;
    bool tiff;
    int pages, sent, cause, options;
    const char* station;
    const char* to;
    const char* extent;
    const char* transfer;
    const char* status;
  } cases[] = {
      {"all sent", false, 3, 3, 0, 1, "", "0301234567", "3 Seiten", "14400 bps, hohe Aufl\xF6sung", "OK"},
      {"one of three", false, 3, 1, 0x3314, 0, "+49 30 99", "0301234567 ('+49 30 99')",
       "3 Seiten (1 Seite \xFC" "bertragen)", "14400 bps, normale Aufl\xF6sung",
       "3314/Verbindungsabbau w\xE4hrend der \xDC" "bertragung (Abbruch Gegenstelle)"},
      {"one page", false, 1, 1, 0x3315, 0, "", "0301234567", "1 Seite", "14400 bps, normale Aufl\xF6sung", "OK"},
      {"tiff of four", true, 4, 4, 0, 0, "", "0301234567", "4 Seiten", "14400 bps, normale Aufl\xF6sung", "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bmp> pages = FaxPages(c.pages);
    std::vector<uint8_t> data;
    if (c.tiff) {
      std::string tif = folder_.Path("doc.tif");
      ASSERT_EQ(TIFFWrite(tif.c_str(), pages.data(), c.pages), 1);
      data = ReadWholeFile(tif);
    } else {
      uint32_t size = 0;
      uint8_t* sff = SFFWrite(pages.data(), c.pages, &size);
      data.assign(sff, sff + size);
      free(sff);
    }
    FaxReport report = Report(c.station, c.cause, c.sent, c.options);
    // The base name ends in .tif for the SFF cases too: the format is told from the data, and the
    // extension is replaced to give fax.report.pdf.
    std::string base = folder_.Path("fax.tif");
    ASSERT_EQ(FaxWriteSendReport(&report, data.data(), int32_t(data.size()), base.c_str()), 1);
    Bmp* image = PdfImage(folder_.Path("fax.report.pdf"));
    ASSERT_NE(image, nullptr);
    // The SFF reader gives the page its own height; compare what both hold.
    Bmp* expected = ExpectedPage(&pages[0], {"Kanzlei M\xFCller", c.to, start, end, c.extent, c.transfer, c.status});
    EXPECT_EQ(CountColourDifferences(image, expected, 1728, 2338), 0);
    BmpDelete(expected);
    BmpDelete(image);
    Free(&pages);
    EXPECT_TRUE(ProcessTempFiles().empty());
  }
}

TEST_F(SendReportTest, Refusals) {
  std::vector<Bmp> pages = FaxPages(1);
  uint32_t size = 0;
  uint8_t* sff = SFFWrite(pages.data(), 1, &size);
  FaxReport report = Report("", 0, 1, 0);
  std::string base = folder_.Path("x.sff");
  EXPECT_EQ(FaxWriteSendReport(nullptr, sff, int32_t(size), base.c_str()), 0);
  EXPECT_EQ(FaxWriteSendReport(&report, nullptr, 5, base.c_str()), 0);
  EXPECT_EQ(FaxWriteSendReport(&report, sff, 0, base.c_str()), 0);
  LogCapture log;
  // The first four bytes are the little-endian TIFF mark, but the directory offset behind it,
  // 0x04030201, lies far beyond these 8 bytes, so no page can be read.
  const uint8_t junk[] = {'I', 'I', '*', 0, 1, 2, 3, 4};
  EXPECT_EQ(FaxWriteSendReport(&report, junk, sizeof junk, base.c_str()), 0);
  EXPECT_TRUE(log.Contains("error writing fax report: can't parse data"));
  // The folders in this path do not exist. The data is good here, so the failure comes from
  // writing the PDF and not from parsing.
  std::string nowhere = folder_.Path("no/such/x.sff");
  EXPECT_EQ(FaxWriteSendReport(&report, sff, int32_t(size), nowhere.c_str()), 0);
  EXPECT_TRUE(log.Contains("error writing fax report: can't write pdf"));
  free(sff);
  Free(&pages);
}

}  // namespace
