// Fax printing against a real CUPS scheduler started by the test: two cups-pdf queues
// (A4 without margins, and A4 with the margins of a laser printer in its PPD) turn the
// jobs into PDF files, which pdftoppm renders to check where the fax page landed.
// Also: the job's size, the job name and page count, names in any case, four jobs at
// once, a stopped queue, an unknown printer, and a job killed half way.
#include <cups/cups.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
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
#include "tests/fax/support/cups_test_server.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"

namespace {

constexpr const char* kBorderless = "A4Pdf";
constexpr const char* kLaser = "A4Laser";
constexpr const char* kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kCupsPdfConf = "/etc/cups/cups-pdf.conf";
// A user the machine does not know: cups-pdf writes its files to the folder of
// anonymous jobs, never into a home folder.
constexpr const char* kJobUser = "orva-print-test";
constexpr int kFrame = 12;  // the frame's width in fax pixels

// The cups-pdf PPD with the A4 printable area of a laser printer: 1/4 inch (18 points)
// at the sides, 1/2 inch (36 points) at top and bottom.
bool WriteLaserPpd(const std::string& path) {
  std::ifstream in(kCupsPdfPpd);
  std::ofstream out(path);
  std::string line;
  bool replaced = false;
  while (std::getline(in, line)) {
    if (line.rfind("*ImageableArea A4/", 0) == 0) {
      line = "*ImageableArea A4/A4: \"18 36 577 806\"";
      replaced = true;
    }
    out << line << "\n";
  }
  return replaced && out.good();
}

// Where cups-pdf puts the files of anonymous jobs.
std::string AnonymousFolder() {
  std::ifstream in(kCupsPdfConf);
  std::string line, folder = "/var/spool/cups-pdf/ANONYMOUS";
  while (std::getline(in, line)) {
    if (line.rfind("AnonDirName", 0) == 0) {
      std::istringstream words(line.substr(11));
      words >> folder;
    }
  }
  return folder;
}

// A fax page with a black frame along its four edges and a black square in its middle.
Bmp FramedPage() {
  Bmp page;
  BmpInit(&page, 1728, 2338, BmpWhite);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      bool frame = x < kFrame || y < kFrame || x >= page.width - kFrame || y >= page.height - kFrame;
      bool square = x >= 800 && x < 928 && y >= 1100 && y < 1228;
      if (frame || square) BmpSetPixel(&page, x, y, BmpBlack);
    }
  page.colorClass = BmpClassBilevel;
  return page;
}

struct Gray {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool Dark(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};

// Reads a binary PGM (P5, 8 bits).
bool ReadPgm(const std::string& path, Gray* out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> out->width >> out->height >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255 || out->width <= 0 || out->height <= 0) return false;
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  in.read(reinterpret_cast<char*>(out->pixels.data()), static_cast<std::streamsize>(out->pixels.size()));
  return in.good();
}

struct Box {
  int left, top, right, bottom;  // points, right and bottom included
};

// The box around every dark pixel; all -1 for a white page.
Box DarkBox(const Gray& g) {
  Box b = {-1, -1, -1, -1};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.Dark(x, y)) {
        if (b.left < 0 || x < b.left) b.left = x;
        if (x > b.right) b.right = x;
        if (b.top < 0) b.top = y;
        b.bottom = y;
      }
  return b;
}

// Share of dark pixels on the line from (x0, y0) to (x1, y1) (one of them equal).
double DarkShare(const Gray& g, int x0, int y0, int x1, int y1) {
  int dark = 0, all = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x, ++all) dark += g.Dark(x, y);
  return all ? static_cast<double>(dark) / all : 0;
}

class CupsPrinting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    missing_ = CupsTestServer::MissingReason();
    if (!missing_.empty()) return;
    setenv("ORVA_COMMON_APPDATA", (ProcessTempFolder() + "/appdata").c_str(), 1);
    setenv("CUPS_USER", kJobUser, 1);
    folder_ = new TestFolder;
    chmod(folder_->path().c_str(), 0755);  // the scheduler's filters run as lp
    server_ = new CupsTestServer;
    std::string laserPpd = folder_->Path("laser.ppd");
    if (!server_->Start(folder_->Path("cups")) || !WriteLaserPpd(laserPpd) ||
        !server_->AddQueue(kBorderless, "cups-pdf:/", kCupsPdfPpd) ||
        !server_->AddQueue(kLaser, "cups-pdf:/", laserPpd)) {
      failed_ = "the test's cupsd did not start or took no queues: " + server_->errorLog();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    ASSERT_TRUE(failed_.empty()) << failed_;
    PrintSpoolerReplace(nullptr);
    ProfileSetInt("main", "printmode", 0);
  }

  // A title no other job of this machine has.
  static std::string Title(const std::string& what) {
    static int serial = 0;
    return what + std::to_string(getpid()) + "n" + std::to_string(++serial);
  }

  // The newest job of the title on the queue; false when there is none. Only the
  // numbers of *out are valid afterwards.
  static bool FindJob(const char* queue, const std::string& title, cups_job_t* out) {
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    bool found = false;
    for (int j = 0; j < n; ++j) {
      if (title != jobs[j].title || (found && jobs[j].id < out->id)) continue;
      found = true;
      *out = jobs[j];
    }
    cupsFreeJobs(n, jobs);
    return found;
  }

  // FindJob once the job has ended (or is there at all, when ended is false), waiting
  // up to 60 s.
  static bool WaitForJob(const char* queue, const std::string& title, cups_job_t* out, bool ended = true) {
    for (int i = 0; i < 600; ++i) {
      if (FindJob(queue, title, out) && (!ended || out->state >= IPP_JSTATE_STOPPED)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The pages cups-pdf wrote for the job (its file name starts with the title and ends
  // with the job number), rendered at 72 dots per inch (one pixel per point); removes
  // the files.
  static std::vector<Gray> PrintedPages(const std::string& title, int jobId) {
    std::vector<Gray> pages;
    std::string folder = AnonymousFolder(), pdf, ending = "job_" + std::to_string(jobId) + ".pdf";
    for (int i = 0; i < 100 && pdf.empty(); ++i) {
      if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
          std::string name = e->d_name;
          if (name.rfind(title, 0) == 0 && name.size() >= ending.size() &&
              name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            pdf = folder + "/" + name;
        }
        closedir(dir);
      }
      if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pdf.empty()) return pages;
    std::string prefix = folder_->Path(title + "-" + std::to_string(jobId));
    EXPECT_EQ(RunTool({"pdftoppm", "-r", "72", "-gray", pdf, prefix}), 0);
    unlink(pdf.c_str());
    for (int n = 1;; ++n) {
      Gray g;
      std::string name = prefix + "-" + std::to_string(n) + ".pgm";
      if (!ReadPgm(name, &g)) break;
      unlink(name.c_str());
      pages.push_back(g);
    }
    return pages;
  }

  // The numbers of the queue's jobs that have not ended.
  static std::vector<int> OpenJobs(const char* queue) {
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
    std::vector<int> open;
    for (int j = 0; j < n; ++j) open.push_back(jobs[j].id);
    cupsFreeJobs(n, jobs);
    return open;
  }

  static std::string missing_;  // what this machine lacks to run a scheduler
  static std::string failed_;   // why the scheduler did not come up
  static TestFolder* folder_;
  static CupsTestServer* server_;
};
std::string CupsPrinting::missing_;
std::string CupsPrinting::failed_;
TestFolder* CupsPrinting::folder_ = nullptr;
CupsTestServer* CupsPrinting::server_ = nullptr;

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
    Box b = DarkBox(g);
    EXPECT_NEAR(b.left, c.frame.left, 2);
    EXPECT_NEAR(b.top, c.frame.top, 2);
    EXPECT_NEAR(b.right, c.frame.right, 2);
    EXPECT_NEAR(b.bottom, c.frame.bottom, 2);
    // All four edges of the frame are there, whole.
    ASSERT_GE(b.left, 0);
    EXPECT_GT(DarkShare(g, b.left + 1, b.top, b.left + 1, b.bottom), 0.95);
    EXPECT_GT(DarkShare(g, b.right - 1, b.top, b.right - 1, b.bottom), 0.95);
    EXPECT_GT(DarkShare(g, b.left, b.top + 1, b.right, b.top + 1), 0.95);
    EXPECT_GT(DarkShare(g, b.left, b.bottom - 1, b.right, b.bottom - 1), 0.95);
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

// A spooler that is the CUPS spooler but runs a step of the test when page 2 starts.
void (*gAtSecondPage)() = nullptr;
int gPagesStarted = 0;
int StartPageWithStep(void* printer) {
  if (++gPagesStarted == 2 && gAtSecondPage) gAtSecondPage();
  return PrintSpoolerCups()->startPage(printer);
}
PrintSpooler StepSpooler() {
  PrintSpooler s = *PrintSpoolerCups();
  s.startPage = StartPageWithStep;
  return s;
}
const PrintSpooler kStepSpooler = StepSpooler();

// A page of noise: it does not compress, so sending it fills the connection.
Bmp NoisePage() {
  Bmp page;
  BmpInit(&page, 1728, 2338, BmpWhite);
  uint32_t state = 12345;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      state = state * 1103515245u + 12345u;
      if (state & 0x10000u) BmpSetPixel(&page, x, y, BmpBlack);
    }
  return page;
}

// A scheduler per test, for stopping and stalling it.
class CupsServerTrouble : public CupsPrinting {
 protected:
  void SetUp() override {
    CupsPrinting::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    gAtSecondPage = nullptr;
    gPagesStarted = 0;
    PrintQueueForgetAll();  // every open asks the server
  }
  void TearDown() override {
    PrintSpoolerReplace(nullptr);
    server_->Resume();
  }
  // PrintDoc of a framed page and a noise page on the queue; its result, the log lines
  // and the seconds it took go to the outs.
  static int Print(const std::string& title, std::vector<std::string>* lines, double* seconds) {
    Bmp pages[2] = {FramedPage(), NoisePage()};
    LogCapture log;
    auto start = std::chrono::steady_clock::now();
    int result = PrintDoc(pages, 2, kBorderless, title.c_str());
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *lines = log.Lines();
    BmpFree(&pages[0]);
    BmpFree(&pages[1]);
    return result;
  }
  static bool LineStartsWith(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0 && l.back() != ' ') return true;
    return false;
  }
};

TEST_F(CupsServerTrouble, AStalledServerIsGivenUpWithinTheBound) {
  std::vector<std::string> lines;
  double seconds = 0;
  // Before the job: opening the printer waits for the server's answer.
  server_->Pause();
  EXPECT_EQ(Print(Title("stalled"), &lines, &seconds), 0);
  EXPECT_LT(seconds, 20);
  EXPECT_TRUE(LineStartsWith(lines, "print error: CreateDC(): 1460 the print server did not answer"))
      << testing::PrintToString(lines);
  server_->Resume();
  // In the middle of the job: sending the document waits for the server to take it.
  std::string title = Title("stalledjob");
  PrintSpoolerReplace(&kStepSpooler);
  gAtSecondPage = [] { server_->Pause(); };
  EXPECT_EQ(Print(title, &lines, &seconds), 0);
  EXPECT_LT(seconds, 20);
  EXPECT_TRUE(LineStartsWith(lines, "print error: 1460 ")) << testing::PrintToString(lines);
  server_->Resume();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  cups_job_t job = {};
  EXPECT_FALSE(FindJob(kBorderless, title, &job)) << "job " << job.id << " state " << job.state;
  EXPECT_TRUE(OpenJobs(kBorderless).empty());
}

TEST_F(CupsServerTrouble, AServerThatEndsIsNotAnUnknownPrinter) {
  std::vector<std::string> lines;
  double seconds = 0;
  // The server ends in the middle of the job; once it is back, nothing of the job is
  // queued.
  std::string title = Title("serverdied");
  PrintSpoolerReplace(&kStepSpooler);
  gAtSecondPage = [] { server_->Stop(); };
  EXPECT_EQ(Print(title, &lines, &seconds), 0);
  EXPECT_LT(seconds, 20);
  EXPECT_TRUE(LineStartsWith(lines, "print error: ")) << testing::PrintToString(lines);
  PrintSpoolerReplace(nullptr);
  // With no server at all the printer cannot be opened, at once.
  PrintQueueForgetAll();
  EXPECT_EQ(Print(Title("noserver"), &lines, &seconds), 0);
  EXPECT_LT(seconds, 2);
  EXPECT_TRUE(LineStartsWith(lines, "print error: CreateDC(): 1722 cannot reach the print server: "))
      << testing::PrintToString(lines);
  ASSERT_TRUE(server_->Start(folder_->Path("cups")));
  cups_job_t job = {};
  EXPECT_FALSE(FindJob(kBorderless, title, &job)) << "job " << job.id << " state " << job.state;
  EXPECT_TRUE(OpenJobs(kBorderless).empty());
}

// A process killed while its job is half sent leaves nothing queued: the server is
// halted while the job is sent, so that the process is surely killed in the middle.
TEST_F(CupsServerTrouble, AKilledPrintLeavesNoJob) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::string title = Title("killed");
  // The queue is known already, so that the process's first word to the halted server
  // is its job.
  PrintError error = {};
  void* printer = PrintSpoolerCups()->open(kBorderless, &error);
  ASSERT_NE(printer, nullptr) << error.reason;
  PrintSpoolerCups()->close(printer);
  server_->Pause();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static int signalFd;
    signalFd = ready[1];
    static PrintSpooler signalling = *PrintSpoolerCups();
    signalling.endDoc = [](void* printer) {
      (void)!write(signalFd, "x", 1);
      return PrintSpoolerCups()->endDoc(printer);
    };
    PrintSpoolerReplace(&signalling);
    Bmp pages[3] = {NoisePage(), NoisePage(), NoisePage()};
    PrintDoc(pages, 3, kBorderless, title.c_str());
    _exit(0);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // sending, blocked
  kill(child, SIGKILL);
  int status;
  waitpid(child, &status, 0);
  server_->Resume();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  cups_job_t job = {};
  EXPECT_FALSE(FindJob(kBorderless, title, &job)) << "job " << job.id << " state " << job.state;
  EXPECT_TRUE(OpenJobs(kBorderless).empty());
}

}  // namespace
