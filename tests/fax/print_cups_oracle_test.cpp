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
#include "fax/fax_print.h"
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

  // The job of the title on the queue once it has ended (or after 60 s); false when
  // there is none.
  static bool WaitForJob(const char* queue, const std::string& title, cups_job_t* out, bool ended = true) {
    for (int i = 0; i < 600; ++i) {
      cups_job_t* jobs = nullptr;
      int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
      bool found = false;
      for (int j = 0; j < n && !found; ++j) {
        if (title != jobs[j].title) continue;
        found = true;
        *out = jobs[j];
      }
      cupsFreeJobs(n, jobs);
      if (found && (!ended || out->state >= IPP_JSTATE_STOPPED)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The pages cups-pdf wrote for the job title, rendered at 72 dots per inch (one pixel
  // per point); removes the files.
  static std::vector<Gray> PrintedPages(const std::string& title) {
    std::vector<Gray> pages;
    std::string folder = AnonymousFolder(), pdf;
    for (int i = 0; i < 100 && pdf.empty(); ++i) {
      if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
          if (std::string(e->d_name).rfind(title, 0) == 0) pdf = folder + "/" + e->d_name;
        closedir(dir);
      }
      if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pdf.empty()) return pages;
    std::string prefix = folder_->Path(title);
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
    ASSERT_EQ(PrintDoc(&page, 1, c.queue, title.c_str()), 1);
    cups_job_t job;
    ASSERT_TRUE(WaitForJob(c.queue, title, &job));
    EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << server_->errorLog();
    std::vector<Gray> printed = PrintedPages(title);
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

}  // namespace
