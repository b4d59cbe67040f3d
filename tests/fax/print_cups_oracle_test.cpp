// Fax printing against a real CUPS scheduler started by the test: cups-pdf turns the
// jobs into PDF files, which pdftoppm renders to check where the fax page landed on the
// queue's paper (with and without margins, in both print modes). Also: the job's size,
// its name and page order, names in any case, four jobs at once, a stopped queue, an
// unknown printer, a refused job, and a printer tested then printed to.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/profile.h"
#include "fax/fax_convert.h"
#include "fax/fax_print.h"
#include "fax/sff.h"
#include "platform/print_queue_memory.h"
#include "platform/print_spooler.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/cups_print_fixture.h"

namespace {

// The printed frame lies where expected (within 2 points) and all four of its edges
// are there, whole.
void ExpectWholeFrame(const Gray& g, const Box& frame) {
  Box b = DarkBox(g);
  EXPECT_NEAR(b.left, frame.left, 2);
  EXPECT_NEAR(b.top, frame.top, 2);
  EXPECT_NEAR(b.right, frame.right, 2);
  EXPECT_NEAR(b.bottom, frame.bottom, 2);
  ASSERT_GE(b.left, 0);
  EXPECT_GT(DarkShare(g, b.left + 1, b.top, b.left + 1, b.bottom), 0.95);
  EXPECT_GT(DarkShare(g, b.right - 1, b.top, b.right - 1, b.bottom), 0.95);
  EXPECT_GT(DarkShare(g, b.left, b.top + 1, b.right, b.top + 1), 0.95);
  EXPECT_GT(DarkShare(g, b.left, b.bottom - 1, b.right, b.bottom - 1), 0.95);
}

TEST_F(CupsPrinting, TheWholeFramedPageLandsOnTheQueuesPaper) {
  struct Case {
    const char* queue;
    int mode;
    Box frame;  // points from the paper's top left corner
  } cases[] = {
      // The printable width is the paper's: the page fills it from the corner.
      {kBorderless, 0, {0, 0, 595, 805}},
      {kBorderless, 1, {0, 0, 595, 805}},
      // The printable area starts 18 points in and 36 points down and is 559 wide.
      {kLaser, 0, {18, 36, 577, 792}},
      // The paper's width from the paper's left edge, 36 points down.
      {kLaser, 1, {0, 36, 595, 841}},
  };
  Bmp page = FramedPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.queue) + " printmode " + std::to_string(c.mode));
    ProfileSetInt("main", "printmode", c.mode);
    std::string title = Title("frame");
    ASSERT_EQ(PrintDoc(&page, 1, c.queue, title.c_str()), 1) << server_->errorLog();
    cups_job_t job;
    ASSERT_TRUE(WaitForJob(c.queue, title, &job));
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << server_->errorLog();
    std::vector<Gray> printed = PrintedPages(title, job.id);
    ASSERT_EQ(printed.size(), 1u);
    const Gray& g = printed[0];
    EXPECT_NEAR(g.width, 595, 1);  // A4 paper
    EXPECT_NEAR(g.height, 842, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectWholeFrame(g, c.frame));
  }
  BmpFree(&page);
}

// The queue's paper as it states it: a Letter default beside a same-size entry without
// margins, a class of Letter printers (which names no paper of its own), and A4 without
// margins. The job names its paper by a PWG name of that very size.
TEST_F(CupsPrinting, TheQueuesOwnPaperIsUsedAndNamedByItsPwgName) {
  struct Case {
    const char* queue;
    int width, height;  // the paper in points
    Box frame;          // points from the paper's top left corner
  } cases[] = {
      // Printable 1/4 inch in at the sides, 1/2 inch down: 576 points wide, a third of
      // a point per fax pixel.
      {kLetterTwin, 612, 792, {18, 36, 594, 769}},
      {kLetterClass, 612, 792, {18, 36, 594, 769}},
      {kBorderless, 595, 842, {0, 0, 595, 757}},
  };
  Bmp page = FramedPage(2200);  // fits below the top margin of Letter
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    std::string title = Title("paper");
    ASSERT_EQ(PrintDoc(&page, 1, c.queue, title.c_str()), 1) << server_->errorLog();
    cups_job_t job;
    ASSERT_TRUE(WaitForJob(c.queue, title, &job));
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << server_->errorLog();
    std::string media = JobMedia(job.id);
    pwg_media_t* pwg = pwgMediaForPWG(media.c_str());
    ASSERT_NE(pwg, nullptr) << media;
    EXPECT_NEAR(pwg->width * 72.0 / 2540, c.width, 1) << media;
    EXPECT_NEAR(pwg->length * 72.0 / 2540, c.height, 1) << media;
    EXPECT_EQ(media.find("borderless"), std::string::npos) << media;
    std::vector<Gray> printed = PrintedPages(title, job.id);
    ASSERT_EQ(printed.size(), 1u);
    const Gray& g = printed[0];
    EXPECT_NEAR(g.width, c.width, 1);
    EXPECT_NEAR(g.height, c.height, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectWholeFrame(g, c.frame));
  }
  BmpFree(&page);
}

// Pages of ITU charts 1 to 4 as a fax of four pages.
std::vector<Bmp> ChartPages() {
  std::vector<Bmp> pages;
  for (int n = 1; n <= 4; ++n) {
    Bmp* chart = ReadPbm(ItuChartPath(n));
    if (!chart) break;
    pages.push_back(*chart);
    free(chart);  // the record only; the pixels move into the array
  }
  return pages;
}

// How well a page printed from the paper's corner at the full width agrees with a fax
// page (turned upside down when flipped): over a grid of probes where either is dark,
// +1 where both are, -1 where only one is.
int Agreement(const Gray& printed, const Bmp& fax, bool flipped) {
  const double scale = 595.0 / fax.width;
  int score = 0;
  for (int y = 20; y < fax.height - 20; y += 7)
    for (int x = 20; x < fax.width - 20; x += 7) {
      int fx = flipped ? fax.width - 1 - x : x, fy = flipped ? fax.height - 1 - y : y;
      bool faxDark = !BmpPixelIsWhite(BmpGetPixel(&fax, fx, fy));
      int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
      if (px >= printed.width || py >= printed.height) continue;
      bool printedDark = printed.Dark(px, py);
      if (faxDark || printedDark) score += faxDark == printedDark ? 1 : -1;
    }
  return score;
}

void FreePages(std::vector<Bmp>* pages) {
  for (Bmp& p : *pages) BmpFree(&p);
}

TEST_F(CupsPrinting, AReceivedFaxIsOneSmallJobNamedFaxInPageOrder) {
  std::vector<Bmp> pages = ChartPages();
  ASSERT_EQ(pages.size(), 4u);
  uint32_t size = 0;
  uint8_t* document = SFFWrite(pages.data(), 4, &size);
  int slot = FaxSlotOpen();
  ASSERT_GE(slot, 0);
  ASSERT_EQ(FaxSlotWrite(slot, document, static_cast<int>(size)), 1);
  // The queue's name in other capitals.
  ASSERT_EQ(FaxSlotPrint(slot, "a4pDF", "Fax"), 1);
  FaxSlotClose(slot);
  free(document);
  cups_job_t job;
  ASSERT_TRUE(WaitForJob(kBorderless, "Fax", &job));
  EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
  // What the spool holds for a fax page: a compressed picture of tens of kilobytes,
  // not megabytes of pixels.
  EXPECT_LE(job.size, 4 * 200) << "kilobytes";
  std::vector<Gray> printed = PrintedPages("Fax", job.id);
  ASSERT_EQ(printed.size(), 4u);
  // Upright and in order: each printed page agrees best with its own fax page, not
  // with another one nor with its own turned upside down.
  for (size_t i = 0; i < printed.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_NEAR(printed[i].width, 595, 1);
    EXPECT_NEAR(printed[i].height, 842, 1);
    int own = Agreement(printed[i], pages[i], false);
    EXPECT_GT(own, Agreement(printed[i], pages[i], true));
    for (size_t j = 0; j < pages.size(); ++j) {
      if (j == i) continue;
      EXPECT_GT(own, Agreement(printed[i], pages[j], false)) << "fax page " << j + 1;
    }
  }
  FreePages(&pages);
}

TEST_F(CupsPrinting, FourThreadsPrintAtOnce) {
  std::vector<std::string> titles;
  for (int i = 0; i < 4; ++i) titles.push_back(Title("thread"));
  std::vector<int> results(4, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      Bmp two[2] = {FramedPage(), FramedPage()};
      results[i] = PrintDoc(two, 2, i % 2 ? kBorderless : kLaser, titles[i].c_str());
      BmpFree(&two[0]);
      BmpFree(&two[1]);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(titles[i]);
    EXPECT_EQ(results[i], 1);
    cups_job_t job;
    ASSERT_TRUE(WaitForJob(i % 2 ? kBorderless : kLaser, titles[i], &job));
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(PrintedPages(titles[i], job.id).size(), 2u);
  }
}

TEST_F(CupsPrinting, AStoppedQueueHoldsTheJobUntilItIsEnabled) {
  Bmp page = FramedPage();
  std::string title = Title("stopped");
  ASSERT_EQ(server_->Tool({"cupsdisable", kLaser}), 0);
  EXPECT_EQ(PrintDoc(&page, 1, kLaser, title.c_str()), 1);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  cups_job_t job;
  ASSERT_TRUE(WaitForJob(kLaser, title, &job, false));
  EXPECT_EQ(job.state, IPP_JSTATE_PENDING);
  ASSERT_EQ(server_->Tool({"cupsenable", kLaser}), 0);
  ASSERT_TRUE(WaitForJob(kLaser, title, &job));
  EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(PrintedPages(title, job.id).size(), 1u);
  BmpFree(&page);
}

TEST_F(CupsPrinting, AnUnknownPrinterIsRefusedAtOnceWithTheServersReason) {
  Bmp page = FramedPage();
  LogCapture log;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PrintDoc(&page, 1, "NoSuchQueue", "Fax"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(log.Lines().size(), 1u);
  std::string line = log.Lines()[0];
  EXPECT_EQ(line.rfind("print error: CreateDC(): 1801 ", 0), 0u) << line;
  EXPECT_GT(line.size(), strlen("print error: CreateDC(): 1801 ")) << "the server's reason";
  EXPECT_NE(line.back(), ' ');
  BmpFree(&page);
}

// A PPD whose printable area is a sliver of the paper, across or down: the printer is
// refused with the paper the server states, and no job reaches the queue.
TEST_F(CupsPrinting, AQueueWithASliverToPrintOnIsRefused) {
  struct Case {
    const char* queue;
    const char* area;    // left bottom right top, in points
    const char* stated;  // the paper as the server states it, in millimetres
  } cases[] = {
      {"SliverAcross005", "297.5 0 297.55 842", "209.90 x 297.04 mm, margins 104.95, 104.93, 0.00, 0.00 mm"},
      {"SliverAcross1", "297 0 298 842", "209.90 x 297.04 mm, margins 104.78, 104.78, 0.00, 0.00 mm"},
      {"SliverDown1", "0 420 595 421", "209.90 x 297.04 mm, margins 0.00, 0.00, 148.52, 148.17 mm"},
  };
  Bmp page = FramedPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    ASSERT_TRUE(AddA4AreaQueue(c.queue, c.area)) << ServerLogs();
    std::string title = Title("sliver");
    LogCapture log;
    EXPECT_EQ(PrintDoc(&page, 1, c.queue, title.c_str()), 0);
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind(std::string("print error: CreateDC(): 1902 the print server states paper of ") +
                                 c.stated + "; ",
                             0),
              0u)
        << lines[0];
    cups_job_t job;
    EXPECT_FALSE(FindJob(c.queue, title, &job)) << "job " << job.id;
  }
  BmpFree(&page);
}

TEST_F(CupsPrinting, AJobTheQueueRefusesIsLoggedWithTheServersReason) {
  Bmp page = FramedPage();
  ASSERT_EQ(server_->Tool({"cupsreject", kLaser}), 0);
  LogCapture log;
  EXPECT_EQ(PrintDoc(&page, 1, kLaser, Title("refused").c_str()), 0);
  ASSERT_EQ(server_->Tool({"cupsaccept", kLaser}), 0);
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("print error: 63 ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("not accepting jobs"), std::string::npos) << lines[0];
  BmpFree(&page);
}

// A printer tested and then printed to is looked up on the server once.
TEST_F(CupsPrinting, APrinterTestedThenPrintedToIsAskedForOnce) {
  PrintQueueForgetAll();
  auto lookups = [] {
    std::string log = server_->accessLog();
    size_t n = 0;
    for (size_t at = log.find("Get-Printer-Attributes"); at != std::string::npos;
         at = log.find("Get-Printer-Attributes", at + 1))
      ++n;
    return n;
  };
  size_t before = lookups();
  PrintError error = {};
  void* printer = PrintSpoolerCups()->open("a4pdf", &error);
  ASSERT_NE(printer, nullptr) << error.code << " " << error.reason;
  PrintSpoolerCups()->close(printer);
  size_t tested = lookups();
  EXPECT_GT(tested, before);
  Bmp page = FramedPage();
  std::string title = Title("once");
  EXPECT_EQ(PrintDoc(&page, 1, "A4PDF", title.c_str()), 1);
  EXPECT_EQ(lookups(), tested);
  cups_job_t job;
  ASSERT_TRUE(WaitForJob(kBorderless, title, &job));
  EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(PrintedPages(title, job.id).size(), 1u);
  BmpFree(&page);
}

}  // namespace
