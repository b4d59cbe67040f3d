// The test's own scheduler with its two cups-pdf queues, the jobs it holds and the
// pages cups-pdf wrote, rendered back by pdftoppm.
#include "tests/fax/support/cups_print_fixture.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/profile.h"
#include "platform/print_spooler.h"
#include "tests/fax/support/temp_folder.h"
#include "tests/support/outside_tool.h"

namespace {

// Runs a print scheduler for the tests and turns the files cups-pdf writes back into gray images
// that can be measured. Suite setup derives changed PPDs from the installed one, starts the server
// and adds the queues; the server, its folder and the two reason texts are static, so the suite's
// tests share them. A printed page is followed by its job: Title gives a name to search for,
// WaitForJob finds the job number, and PrintedPages uses both to find the PDF and render it.
// DarkBox and DarkShare then measure the pixels of such a page.
constexpr const char* kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kCupsPdfConf = "/etc/cups/cups-pdf.conf";
// A user the machine does not know: cups-pdf writes its files to the folder of
// anonymous jobs, never into a home folder.
constexpr const char* kJobUser = "orva-print-test";
constexpr int kFrame = 12;  // the frame's width in fax pixels

// The cups-pdf PPD with the A4 printable area given as "left bottom right top" in
// points from the paper's bottom left corner.
bool WriteA4AreaPpd(const std::string& path, const std::string& area) {
  std::ifstream in(kCupsPdfPpd);
  std::ofstream out(path);
  std::string line;
  bool replaced = false;
  while (std::getline(in, line)) {
    // The slash ends the size name, so entries for other sizes whose names merely begin with A4
    // stay as they are.
    if (line.rfind("*ImageableArea A4/", 0) == 0) {
      line = "*ImageableArea A4/A4: \"" + area + "\"";
      replaced = true;
    }
    out << line << "\n";
  }
  // A PPD without an A4 entry, or one that could not be opened, counts as a failure; otherwise a
  // queue would get margins nobody asked for.
  return replaced && out.good();
}

// The A4 printable area of a laser printer: 1/4 inch (18 points) at the sides, 1/2 inch
// (36 points) at top and bottom.
bool WriteLaserPpd(const std::string& path) { return WriteA4AreaPpd(path, "18 36 577 806"); }

// The cups-pdf PPD with US Letter as its default paper, printable 1/4 inch in at the
// sides and 1/2 inch at top and bottom; with twin, a second Letter entry of the same
// size without margins beside it.
bool WriteLetterPpd(const std::string& path, bool twin) {
  std::ifstream in(kCupsPdfPpd);
  std::ofstream out(path);
  std::string line;
  int changed = 0;
  while (std::getline(in, line)) {
    // The key keeps its colon, and a line without a space is its own key, since find then gives
    // npos and substr takes the whole line.
    std::string key = line.substr(0, line.find(' '));
    if (key == "*DefaultPageSize:" || key == "*DefaultPageRegion:" || key == "*DefaultImageableArea:" ||
        key == "*DefaultPaperDimension:") {
      line = key + " Letter";
      ++changed;
    }
    if (line.rfind("*ImageableArea Letter/", 0) == 0) {
      // Letter is 612 by 792 points, so the right edge is 612 - 18 = 594 and the top edge 792 - 36
      // = 756.
      line = "*ImageableArea Letter/US Letter: \"18 36 594 756\"";
      ++changed;
    }
    out << line << "\n";
    if (!twin) continue;
    const std::string code = "\"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"";
    // The Letter line has already been written above, so each twin entry follows its original. The
    // rewritten ImageableArea line still begins with the same key and therefore gets its twin too.
    if (line.rfind("*PageSize Letter/", 0) == 0) out << "*PageSize LetterFB/US Letter Borderless: " << code << "\n";
    if (line.rfind("*PageRegion Letter/", 0) == 0) out << "*PageRegion LetterFB/US Letter Borderless: " << code << "\n";
    if (line.rfind("*ImageableArea Letter/", 0) == 0) out << "*ImageableArea LetterFB/US Letter Borderless: \"0 0 612 792\"\n";
    if (line.rfind("*PaperDimension Letter/", 0) == 0) out << "*PaperDimension LetterFB/US Letter Borderless: \"612 792\"\n";
  }
  // Five is the four default lines plus the one Letter area; twin entries are not counted. A PPD
  // that lacks one of these lines or repeats one is refused.
  return changed == 5 && out.good();
}

// Where cups-pdf puts the files of anonymous jobs.
std::string AnonymousFolder() {
  std::ifstream in(kCupsPdfConf);
  std::string line, folder = "/var/spool/cups-pdf/ANONYMOUS";
  while (std::getline(in, line)) {
    // The name must start the line, so a commented-out setting leaves the default folder in place.
    // The name is 11 characters long, and the extraction skips the blanks after it. If the setting
    // occurs more than once, the last value wins.
    if (line.rfind("AnonDirName", 0) == 0) {
      std::istringstream words(line.substr(11));
      words >> folder;
    }
  }
  return folder;
}

// Reads a binary PGM (P5, 8 bits).
bool ReadPgm(const std::string& path, Gray* out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> out->width >> out->height >> maxval;
  // One whitespace byte separates the header from the pixels. Left unread, it would become the
  // first pixel and shift the image by one.
  in.get();
  if (magic != "P5" || maxval != 255 || out->width <= 0 || out->height <= 0) return false;
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  in.read(reinterpret_cast<char*>(out->pixels.data()), static_cast<std::streamsize>(out->pixels.size()));
  // Reading exactly the wanted number of bytes leaves the stream good; a file that ends early sets
  // its fail bit and is refused.
  return in.good();
}

}  // namespace

// The square covers x 800 to 927, centred on 1728 / 2 = 864, and y 1100 to 1227. Its place does
// not depend on height, while the bottom edge of the frame does.
Bmp FramedPage(int height) {
  Bmp page;
  BmpInit(&page, 1728, height, BmpWhite);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      bool frame = x < kFrame || y < kFrame || x >= page.width - kFrame || y >= page.height - kFrame;
      bool square = x >= 800 && x < 928 && y >= 1100 && y < 1228;
      if (frame || square) BmpSetPixel(&page, x, y, BmpBlack);
    }
  page.colorClass = BmpClassBilevel;
  return page;
}

Box DarkBox(const Gray& g) {
  Box b = {-1, -1, -1, -1};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.Dark(x, y)) {
        // Rows come from top to bottom, so the first dark pixel fixes top and the latest one sets
        // bottom. Columns start again in each row, so left and right need comparisons: dark pixels
        // at (5, 2) and (3, 4) give left 3, top 2, right 5, bottom 4.
        if (b.left < 0 || x < b.left) b.left = x;
        if (x > b.right) b.right = x;
        if (b.top < 0) b.top = y;
        b.bottom = y;
      }
  return b;
}

// Both end points count: (10, 0) to (10, 99) covers 100 pixels, and 25 dark ones give 0.25.
// Reversed ends cover nothing and give 0. The points must lie inside the image, because Dark does
// not check its indexes.
double DarkShare(const Gray& g, int x0, int y0, int x1, int y1) {
  int dark = 0, all = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x, ++all) dark += g.Dark(x, y);
  return all ? static_cast<double>(dark) / all : 0;
}

Bmp NoisePage() {
  Bmp page;
  BmpInit(&page, 1728, 2338, BmpWhite);
  // The top bit of a 64-bit generator: no period a compressor could find.
  uint64_t state = 12345;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      // The product wraps modulo 2^64, which unsigned arithmetic defines. The fixed start value
      // makes the page the same on each call. Multiplier and increment are both odd, so the lowest
      // bit would merely alternate between 0 and 1.
      state = state * 6364136223846793005u + 1442695040888963407u;
      if (state >> 63) BmpSetPixel(&page, x, y, BmpBlack);
    }
  page.colorClass = BmpClassBilevel;
  return page;
}

std::string CupsPrinting::missing_;
std::string CupsPrinting::failed_;
TestFolder* CupsPrinting::folder_ = nullptr;
CupsTestServer* CupsPrinting::server_ = nullptr;

// Records what went wrong in missing_ or failed_ instead of asserting, and SetUp turns that into a
// skip or a failure for each test. When something is missing it returns early, with folder_ and
// server_ still null.
void CupsPrinting::SetUpTestSuite() {
  missing_ = CupsTestServer::MissingReason();
  if (missing_.empty() && !OutsideToolFound("pdftoppm")) missing_ = "pdftoppm is not installed (package poppler-utils)";
  if (!missing_.empty()) return;
  setenv("ORVA_COMMON_APPDATA", (ProcessTempFolder() + "/appdata").c_str(), 1);
  // libcups takes its user name from this variable, and JobMedia sends the same name through
  // cupsUser.
  setenv("CUPS_USER", kJobUser, 1);
  folder_ = new TestFolder;
  chmod(folder_->path().c_str(), 0755);  // the scheduler's filters run as lp
  server_ = new CupsTestServer;
  std::string laserPpd = folder_->Path("laser.ppd"), letterPpd = folder_->Path("letter.ppd"),
              twinPpd = folder_->Path("letter-twin.ppd");
  // The chain stops at the first step that fails, so its order matters: a PPD is written before
  // the queue that uses it, and both Letter queues exist before they join the class. lpadmin
  // creates the class with its first member, and only then can it be enabled and told to accept
  // jobs.
  if (!server_->Start(folder_->Path("cups")) || !WriteLaserPpd(laserPpd) || !WriteLetterPpd(letterPpd, false) ||
      !WriteLetterPpd(twinPpd, true) || !server_->AddQueue(kBorderless, "cups-pdf:/", kCupsPdfPpd) ||
      !server_->AddQueue(kLaser, "cups-pdf:/", laserPpd) || !server_->AddQueue(kLetterTwin, "cups-pdf:/", twinPpd) ||
      !server_->AddQueue("LetterOne", "cups-pdf:/", letterPpd) ||
      !server_->AddQueue("LetterTwo", "cups-pdf:/", letterPpd) ||
      server_->Tool({"lpadmin", "-p", "LetterOne", "-c", kLetterClass}) != 0 ||
      server_->Tool({"lpadmin", "-p", "LetterTwo", "-c", kLetterClass}) != 0 ||
      server_->Tool({"cupsenable", kLetterClass}) != 0 || server_->Tool({"cupsaccept", kLetterClass}) != 0) {
    failed_ = "the test's cupsd did not start or took no queues: " + server_->errorLog();
  }
}

// The server goes before the folder, because it was started in a directory inside it. After a
// skipped suite both pointers are null, which delete accepts.
void CupsPrinting::TearDownTestSuite() {
  delete server_;
  server_ = nullptr;
  delete folder_;
  folder_ = nullptr;
}

void CupsPrinting::SetUp() {
  ORVA_NEED(missing_.empty(), missing_);
  ASSERT_TRUE(failed_.empty()) << failed_;
  PrintSpoolerReplace(nullptr);
  // Each test starts with this value, whatever an earlier test stored.
  ProfileSetInt("main", "printmode", 0);
}

bool CupsPrinting::AddA4AreaQueue(const char* name, const std::string& area) {
  std::string ppd = folder_->Path(std::string(name) + ".ppd");
  // No queue is added when the PPD could not be written.
  return WriteA4AreaPpd(ppd, area) && server_->AddQueue(name, "cups-pdf:/", ppd);
}

std::string CupsPrinting::Title(const std::string& what) {
  static int serial = 0;
  // The process number separates test programs running side by side, the serial separates calls
  // within one. The letter between them keeps the numbers apart: 12 and 3 would otherwise read the
  // same as 1 and 23.
  return what + std::to_string(getpid()) + "n" + std::to_string(++serial);
}

bool CupsPrinting::FindJob(const char* queue, const std::string& title, cups_job_t* out) {
  cups_job_t* jobs = nullptr;
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
  bool found = false;
  for (int j = 0; j < n; ++j) {
    // The highest number is the newest job: of matching jobs 4, 9 and 7, job 9 stays. out is
    // compared only after a first match has filled it.
    if (title != jobs[j].title || (found && jobs[j].id < out->id)) continue;
    found = true;
    *out = jobs[j];
  }
  // This frees the strings that the copied job still points to, so the caller may use its numbers
  // but not its title or other texts.
  cupsFreeJobs(n, jobs);
  return found;
}

bool CupsPrinting::WaitForJob(const char* queue, const std::string& title, cups_job_t* out, bool ended) {
  for (int i = 0; i < 600; ++i) {
    // IPP numbers pending, held and processing below stopped, and canceled, aborted and completed
    // above it, so a stopped job also ends the wait. On a timeout, out may hold a job that was
    // found but has not ended.
    if (FindJob(queue, title, out) && (!ended || out->state >= IPP_JSTATE_STOPPED)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::vector<Gray> CupsPrinting::PrintedPages(const std::string& title, int jobId) {
  std::vector<Gray> pages;
  // The "job_" before the number keeps job 7 from matching a file that ends in job_17.pdf.
  std::string folder = AnonymousFolder(), pdf, ending = "job_" + std::to_string(jobId) + ".pdf";
  // The file may show up after the job has ended, so the folder is read up to 100 times with 100
  // ms between, about 10 s. If none appears, the result is an empty list.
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
  // A failed rendering is reported without leaving the function, since gtest's ASSERT macros
  // cannot be used where a value is returned.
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

std::string CupsPrinting::JobMedia(int jobId) {
  char uri[HTTP_MAX_URI];
  snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", jobId);
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "media");
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  // IPP_TAG_ZERO accepts a value of any type, as media can come as a keyword or as a name.
  ipp_attribute_t* media = response ? ippFindAttribute(response, "media", IPP_TAG_ZERO) : nullptr;
  const char* text = media ? ippGetString(media, 0, nullptr) : nullptr;
  // The text belongs to the response, so it is copied before the response is deleted. The request
  // needs no delete, because cupsDoRequest frees it.
  std::string name = text ? text : "";
  ippDelete(response);
  return name;
}

std::string CupsPrinting::ServerLogs() {
  constexpr size_t kLastLines = 20;
  std::string out;
  if (!server_) return out;
  const std::pair<const char*, std::string> logs[] = {{"error_log", server_->errorLog()},
                                                      {"access_log", server_->accessLog()}};
  for (const auto& [log, text] : logs) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    out += std::string("\n--- ") + log + " (last lines)\n";
    // With 35 lines this starts at 15 and prints 15 to 34. The comparison comes first because the
    // unsigned difference would wrap for a log shorter than 20 lines.
    for (size_t i = lines.size() > kLastLines ? lines.size() - kLastLines : 0; i < lines.size(); ++i)
      out += lines[i] + "\n";
  }
  return out;
}

std::vector<int> CupsPrinting::OpenJobs(const char* queue) {
  cups_job_t* jobs = nullptr;
  // The 0 asks for the jobs of all users, not just those of the current one.
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
  std::vector<int> open;
  for (int j = 0; j < n; ++j) open.push_back(jobs[j].id);
  cupsFreeJobs(n, jobs);
  return open;
}
