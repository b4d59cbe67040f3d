// The built pirsak owns its render: a fresh TIFF of an earlier request at dest is not
// taken, requests that share one dest each answer with their own page count, hostile
// documents render within limits, and a pirsak that is ended by a signal leaves no
// Ghostscript, no job folder and no lock file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "fax/sff.h"
#include "tests/support/outside_tool.h"
#include "tests/tools/cgiapps/pirsak/support/pirsak_support.h"
#include "tests/tools/support/program_runner.h"

namespace {

const char kMemoryBomb[] = "%!PS\n/keep [] def\n{ /keep [ keep 1048576 array ] def } loop\n";

// A PostScript document of pages pages, one line of text each.
std::string PagesOf(int pages) {
  std::string ps = "%!PS\n/Helvetica findfont 24 scalefont setfont\n";
  for (int page = 1; page <= pages; ++page) ps += "72 720 moveto (Seite " + std::to_string(page) + ") show showpage\n";
  return ps;
}

// Pages of dense text for ever: the TIFF grows by megabytes a second.
std::string EndlessPages() {
  return "%!PS\n/Courier findfont 6 scalefont setfont\n/line (" + std::string(280, 'x') +
         ") def\n{ 0 3 840 { 0 exch moveto line show } for showpage } loop\n";
}

std::vector<std::string> PirsakEnv(const std::vector<std::string>& request) {
  const char* path = getenv("PATH");
  std::vector<std::string> env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  env.insert(env.end(), request.begin(), request.end());
  return env;
}

StartedProgram StartPirsak(const std::vector<std::string>& request) {
  return StartProgram(ORVA_PIRSAK_PATH, {}, PirsakEnv(request), "------boundary\r\nuploaded bytes\r\n");
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int TiffPages(const std::string& path) { return CountOf(RunTool("tiffinfo", {path}).out, "TIFF Directory at offset"); }

int PdfPages(const std::string& path) {
  std::string info = RunTool("pdfinfo", {path}).out;
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The page count of an SFF file, by our own reader's walk over its page headers.
int SffPages(const std::string& path) {
  std::string data = ReadFileBytes(path);
  SFFPageReader reader;
  return SFFPagesOpen(&reader, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
}

// Waits up to waitMs for a new render to stand: another file at dest than the one
// stamped before, or a file under dest's name in a folder of pirsak's own beside it.
bool RenderStandsWithin(const std::string& dest, const struct stat& before, unsigned waitMs) {
  const std::string folder = dest.substr(0, dest.rfind('/'));
  const std::string name = dest.substr(dest.rfind('/'));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    struct stat now;
    if (lstat(dest.c_str(), &now) == 0 && (now.st_ino != before.st_ino || now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
                                           now.st_ctim.tv_nsec != before.st_ctim.tv_nsec))
      return true;
    for (const std::string& entry : FolderNames(folder)) {
      if (entry.rfind(".pirsak-", 0) == 0 && lstat((folder + "/" + entry + name).c_str(), &now) == 0 &&
          S_ISREG(now.st_mode))
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int AnsweredPages(const std::string& answer) {
  size_t at = answer.find("&pages=");
  return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + 7);
}

// Waits up to graceMs for the folder to be empty (a killed pirsak's job cleans up
// after it); what is left then.
std::vector<std::string> LeftIn(const std::string& folder, unsigned graceMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  std::vector<std::string> left = FolderNames(folder);
  while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = FolderNames(folder);
  }
  return left;
}

class PirsakRenderOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVA_NEED_TOOLS("gs", "tiffinfo", "pdfinfo");
    spool_ = folder_.File("spool");
    ASSERT_EQ(0, mkdir(spool_.c_str(), 0700));
    dest_ = spool_ + "/job.tif";
  }
  std::string Upload(const std::string& name, const std::string& content) const {
    std::string path = folder_.File(name);
    WriteFileBytes(path, content);
    return path;
  }
  // The four files at dest all hold pages pages.
  void ExpectFilesOf(int pages) const {
    EXPECT_EQ(pages, TiffPages(spool_ + "/job.tif"));
    EXPECT_EQ(pages, PdfPages(spool_ + "/job.pdf"));
    EXPECT_TRUE(FileExists(spool_ + "/job.sff"));
    EXPECT_TRUE(FileExists(spool_ + "/job.png"));
  }
  // Only the four files of the job stand in the spool folder.
  void ExpectOnlyTheJobsFiles() const {
    std::vector<std::string> names = FolderNames(spool_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"job.pdf", "job.png", "job.sff", "job.tif"}), names);
  }

  TempFolder folder_;
  std::string spool_, dest_;
};

TEST_F(PirsakRenderOwner, FreshTiffOfAnEarlierRequestIsNotTaken) {
  ASSERT_TRUE(WriteFaxTiff(dest_, 3));
  std::string upload = Upload("five.ps", PagesOf(5));
  ProgramResult r = RunProgram(ORVA_PIRSAK_PATH, {}, PirsakEnv({"file=" + upload, "dest=" + dest_, "redir=/sent"}),
                               "body", 60000);
  EXPECT_EQ("status: 302 Found\nlocation: /sent?&pages=5\n\n", r.out);
  ExpectFilesOf(5);
  EXPECT_EQ(0, ProcessesNaming(upload));
  ExpectOnlyTheJobsFiles();
}

TEST_F(PirsakRenderOwner, RequestsForOneDestEachAnswerTheirOwnPages) {
  constexpr int kRequests = 10;
  std::vector<std::string> uploads;
  std::vector<StartedProgram> started;
  for (int i = 1; i <= kRequests; ++i) uploads.push_back(Upload("doc" + std::to_string(i) + ".ps", PagesOf(i)));
  for (int i = 1; i <= kRequests; ++i) {
    started.push_back(StartPirsak({"file=" + uploads[i - 1], "dest=" + dest_, "redir=/sent",
                                   "query_string=n=" + std::to_string(i)}));
  }
  std::vector<int> answered;
  for (int i = 1; i <= kRequests; ++i) {
    SCOPED_TRACE(i);
    ProgramResult r = FinishProgram(&started[i - 1]);
    EXPECT_EQ("status: 302 Found\nlocation: /sent?n=" + std::to_string(i) + "&pages=" + std::to_string(i) + "\n\n",
              r.out);
    answered.push_back(AnsweredPages(r.out));
  }
  // What stands at dest is one request's document, in all four files.
  int pages = TiffPages(dest_);
  EXPECT_GE(pages, 1);
  EXPECT_LE(pages, kRequests);
  ExpectFilesOf(pages);
  for (const std::string& upload : uploads) EXPECT_EQ(0, ProcessesNaming(upload));
  ExpectOnlyTheJobsFiles();
}

TEST_F(PirsakRenderOwner, HostileDocumentsEndAtTheTimeOut) {
  struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"memory bomb", kMemoryBomb},
      {"endless pages", EndlessPages()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string upload = Upload(std::string(c.name) + ".ps", c.content);
    ProgramResult r = RunProgram(
        ORVA_PIRSAK_PATH, {},
        PirsakEnv({"file=" + upload, "dest=" + dest_, "redir=/sent", "ORVA_FAX_RENDER_TIMEOUT=3"}), "body", 60000);
    EXPECT_EQ(ErrorPageText("Faxumwandlung fehlgeschlagen: Timeout \xFC" "berschritten"), r.out);
    EXPECT_EQ(0, ProcessesNaming(upload));
    EXPECT_EQ(std::vector<std::string>(), FolderNames(spool_));
  }
}

TEST_F(PirsakRenderOwner, RenderRunsWithinLimits) {
  std::string upload = Upload("endless.ps", EndlessPages());
  StartedProgram pirsak = StartPirsak({"file=" + upload, "dest=" + dest_});
  int gs = ProcessNamingWithin(upload, 20000);
  ASSERT_GT(gs, 0);
  // Processor time, address space (256 MiB) and file size (64 MiB); soft and hard.
  EXPECT_EQ("90 95", ProcessLimit(gs, "Max cpu time"));
  EXPECT_EQ("268435456 268435456", ProcessLimit(gs, "Max address space"));
  EXPECT_EQ("67108864 67108864", ProcessLimit(gs, "Max file size"));
  kill(pirsak.pid, SIGTERM);
  FinishProgram(&pirsak);
  EXPECT_EQ(0, ProcessesNaming(upload));
  EXPECT_EQ(std::vector<std::string>(), LeftIn(spool_));
}

TEST_F(PirsakRenderOwner, EndedPirsakLeavesNothingBehind) {
  struct {
    const char* name;
    int signal;
    std::string content;
  } cases[] = {
      {"SIGTERM, endless pages", SIGTERM, EndlessPages()},
      {"SIGTERM, memory bomb", SIGTERM, kMemoryBomb},
      {"SIGKILL, endless pages", SIGKILL, EndlessPages()},
      {"SIGKILL, memory bomb", SIGKILL, kMemoryBomb},
      {"SIGINT, endless pages", SIGINT, EndlessPages()},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string upload = Upload("upload" + std::to_string(++n) + ".ps", c.content);
    StartedProgram pirsak = StartPirsak({"file=" + upload, "dest=" + dest_, "redir=/sent"});
    ASSERT_GT(ProcessNamingWithin(upload, 20000), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the render well under way
    kill(pirsak.pid, c.signal);
    ProgramResult r = FinishProgram(&pirsak);
    EXPECT_EQ(-1, r.exitCode);  // ended by the signal, without an answer
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0, ProcessesNaming(upload));
    for (int left : ProcessIdsNaming(upload)) kill(left, SIGKILL);  // a failed run's
    // A pirsak killed outright cannot remove its lock file and its job folder (the next
    // request for the dest does); nothing else stays.
    std::vector<std::string> left = LeftIn(spool_);
    if (c.signal == SIGKILL) {
      EXPECT_LE(std::erase_if(left, [](const std::string& name) { return name.rfind(".pirsak-", 0) == 0; }), 2u);
    }
    EXPECT_EQ(std::vector<std::string>(), left);
  }
  std::string upload = Upload("two.ps", PagesOf(2));
  ProgramResult r = RunProgram(ORVA_PIRSAK_PATH, {}, PirsakEnv({"file=" + upload, "dest=" + dest_, "redir=/sent"}),
                               "body", 60000);
  EXPECT_EQ("status: 302 Found\nlocation: /sent?&pages=2\n\n", r.out);
  ExpectOnlyTheJobsFiles();
}

// pirsak ended by a signal right after the render of a new document stands: the TIFF,
// PDF and SFF at dest are still the files of one document, and the next request for
// dest puts its own set there.
TEST_F(PirsakRenderOwner, EndedAfterItsRenderDestHoldsOneDocument) {
  int n = 0;
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    ++n;
    std::string three = Upload("three" + std::to_string(n) + ".ps", PagesOf(3));
    ProgramResult first = RunProgram(ORVA_PIRSAK_PATH, {}, PirsakEnv({"file=" + three, "dest=" + dest_, "redir=/s"}),
                                     "body", 60000);
    ASSERT_EQ(3, AnsweredPages(first.out));
    struct stat before;
    ASSERT_EQ(0, lstat(dest_.c_str(), &before));
    std::string upload = Upload("long" + std::to_string(n) + ".ps", PagesOf(64));
    StartedProgram pirsak = StartPirsak({"file=" + upload, "dest=" + dest_, "redir=/sent"});
    ASSERT_TRUE(RenderStandsWithin(dest_, before, 60000));
    kill(pirsak.pid, signal);
    ProgramResult r = FinishProgram(&pirsak);
    EXPECT_EQ(-1, r.exitCode);
    EXPECT_EQ("", r.out);
    const int tiff = TiffPages(spool_ + "/job.tif");
    EXPECT_TRUE(tiff == 3 || tiff == 64) << tiff;
    EXPECT_EQ(tiff, PdfPages(spool_ + "/job.pdf"));
    EXPECT_EQ(tiff, SffPages(spool_ + "/job.sff"));
    EXPECT_EQ(0, ProcessesNaming(upload));
  }
  std::string upload = Upload("two.ps", PagesOf(2));
  ProgramResult r = RunProgram(ORVA_PIRSAK_PATH, {}, PirsakEnv({"file=" + upload, "dest=" + dest_, "redir=/sent"}),
                               "body", 60000);
  EXPECT_EQ("status: 302 Found\nlocation: /sent?&pages=2\n\n", r.out);
  ExpectFilesOf(2);
  EXPECT_EQ(2, SffPages(spool_ + "/job.sff"));
  ExpectOnlyTheJobsFiles();
}

}  // namespace
