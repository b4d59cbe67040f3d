// The built pirsak with the stand-in fax service, whose device is Ghostscript: uploads
// of PDF and PostScript become SFF, PDF, TIFF and PNG files that libtiff's tools,
// poppler and pngcheck read back with the right page count; refusals and request
// errors answer with their exact pages; a render that never ends is cancelled at the
// time-out and leaves neither a process nor a file behind.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "tests/tools/cgiapps/pirsak/support/pirsak_support.h"
#include "tests/tools/support/program_runner.h"
#include "tests/support/outside_tool.h"

namespace {

// Two pages of PostScript with a line of text each.
const char kTwoPages[] =
    "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
    "72 720 moveto (Seite eins) show showpage\n72 720 moveto (Seite zwei) show showpage\n";

ProgramResult RunPirsak(const std::vector<std::string>& request, const std::string& path = "") {
  const char* inherited = getenv("PATH");
  std::vector<std::string> env = {"PATH=" + (path.empty() ? std::string(inherited ? inherited : "/usr/bin:/bin") : path)};
  env.insert(env.end(), request.begin(), request.end());
  // Nothing here takes more than a few seconds; a hang is a failure, not a stuck run.
  return RunProgram(ORVA_PIRSAK_PATH, {}, env, "------boundary\r\nuploaded bytes\r\n", 30000);
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PirsakOracle, UploadsBecomeFourFaxFiles) {
  ORVA_NEED_TOOLS("gs", "tiffinfo", "pdfinfo", "pngcheck");
  TempFolder folder;
  std::string ps = folder.File("upload.ps");
  WriteFileBytes(ps, kTwoPages);
  std::string pdf = folder.File("upload.pdf");
  ASSERT_EQ(0, RunTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps})
                   .exitCode);
  // A folder name with '%' must not be taken for a page-number pattern.
  ASSERT_EQ(0, mkdir(folder.File("100%d").c_str(), 0700));
  struct {
    const char* name;
    std::string upload;
    std::string base;  // dest without its extension
    std::string extension;
  } cases[] = {
      {"PostScript", ps, folder.File("ps-job"), ".tif"},
      {"PDF", pdf, folder.File("pdf-job"), ".fax"},
      {"percent in the folder", pdf, folder.File("100%d/job"), ".tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r =
        RunPirsak({"file=" + c.upload, "dest=" + c.base + c.extension, "redir=/fax/sent", "query_string=id=7"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("status: 302 Found\nlocation: /fax/sent?id=7&pages=2\n\n", r.out);
    std::string tiff = RunTool("tiffinfo", {c.base + ".tif"}).out;
    EXPECT_EQ(2, CountOf(tiff, "TIFF Directory at offset")) << tiff;
    EXPECT_EQ(2, CountOf(tiff, "Image Width: 1728")) << tiff;
    std::string pdfInfo = RunTool("pdfinfo", {c.base + ".pdf"}).out;
    size_t pagesAt = pdfInfo.find("Pages:");
    ASSERT_NE(std::string::npos, pagesAt) << pdfInfo;
    EXPECT_EQ(2, std::atoi(pdfInfo.c_str() + pagesAt + 6)) << pdfInfo;
    EXPECT_EQ(0, RunTool("pngcheck", {"-q", c.base + ".png"}).exitCode);
    EXPECT_TRUE(FileExists(c.base + ".sff"));
  }
  // Nothing of the renderer's own is left behind.
  EXPECT_EQ(0, RunTool("sh", {"-c", "ls -A '" + folder.path() + "' | grep -c faxjob"}).out.compare("0\n"));
}

// Links planted in the spool folder at the four names of the job: the upload still
// succeeds, the files take the links' places, and the files the links pointed at keep
// their bytes.
TEST(PirsakOracle, PlantedLinksAtTheJobsNamesAreReplaced) {
  ORVA_NEED_TOOLS("gs", "tiffinfo", "pdfinfo", "pngcheck");
  TempFolder folder;
  std::string ps = folder.File("upload.ps");
  WriteFileBytes(ps, kTwoPages);
  ASSERT_EQ(0, mkdir(folder.File("spool").c_str(), 0777));
  const char* const extensions[] = {".pdf", ".png", ".sff", ".tif"};
  for (const char* ext : extensions) {
    std::string victim = folder.File(std::string("victim") + ext);
    WriteFileBytes(victim, "not yours");
    ASSERT_EQ(0, symlink(victim.c_str(), folder.File(std::string("spool/j") + ext).c_str()));
  }
  ProgramResult r = RunPirsak({"file=" + ps, "dest=" + folder.File("spool/j.tif"), "redir=/fax/sent"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("status: 302 Found\nlocation: /fax/sent?&pages=2\n\n", r.out);
  for (const char* ext : extensions) {
    SCOPED_TRACE(ext);
    EXPECT_EQ("not yours", ReadFileBytes(folder.File(std::string("victim") + ext)));
    struct stat st;
    ASSERT_EQ(0, lstat(folder.File(std::string("spool/j") + ext).c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  std::string tiff = RunTool("tiffinfo", {folder.File("spool/j.tif")}).out;
  EXPECT_EQ(2, CountOf(tiff, "TIFF Directory at offset")) << tiff;
}

TEST(PirsakOracle, StockServerQueryComesBackWholeWithThePageCount) {
  ORVA_NEED_TOOL("gs");
  TempFolder folder;
  std::string ps = folder.File("upload.ps");
  WriteFileBytes(ps, kTwoPages);
  // A web server that sets only the standard upper-case query variable.
  const std::string query = "id=7&note=" + std::string(290, 'n');
  ProgramResult r =
      RunPirsak({"file=" + ps, "dest=" + folder.File("job.tif"), "redir=/fax/sent", "QUERY_STRING=" + query});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("status: 302 Found\nlocation: /fax/sent?" + query + "&pages=2\n\n", r.out);
}

TEST(PirsakOracle, EndlessRenderIsCancelledAtTheTimeOut) {
  ORVA_NEED_TOOL("gs");
  TempFolder folder;
  std::string upload = folder.File("endless-upload.ps");
  WriteFileBytes(upload, "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 720 moveto\n{ } loop\n");
  std::string spool = folder.File("spool");
  ASSERT_EQ(0, mkdir(spool.c_str(), 0700));
  auto started = std::chrono::steady_clock::now();
  ProgramResult r = RunPirsak({"file=" + upload, "dest=" + spool + "/job.tif", "redir=/fax/sent",
                               "query_string=id=7", "ORVA_FAX_RENDER_TIMEOUT=2"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(ErrorPageText("Faxumwandlung fehlgeschlagen: Timeout \xFC" "berschritten"), r.out);
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 6.0);
  EXPECT_EQ(0, ProcessesNaming(upload));
  EXPECT_EQ(std::vector<std::string>(), FolderNames(spool));
}

TEST(PirsakOracle, ServiceRefusalsAnswerWithTheirPage) {
  TempFolder folder;
  std::string text = folder.File("letter.txt");
  WriteFileBytes(text, "Sehr geehrte Damen und Herren,\n");
  std::string ps = folder.File("upload.ps");
  WriteFileBytes(ps, kTwoPages);
  std::string dest = "dest=" + folder.File("job.tif");
  std::string pipe = folder.File("upload.pdf");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  struct {
    const char* name;
    std::vector<std::string> request;
    std::string path;  // PATH of the run; empty: this one's
    std::string message;
  } cases[] = {
      {"a document type nothing renders", {"file=" + text, dest}, "",
       "Faxumwandlung fehlgeschlagen: F\xFCr den angegebenen Dokumententyp ist kein geeignetes Programm installiert"},
      {"an upload that is not there", {"file=" + folder.File("gone.pdf"), dest}, "", "Faxumwandlung fehlgeschlagen"},
      {"a pipe as upload answers at once", {"file=" + pipe, dest}, "", "Faxumwandlung fehlgeschlagen"},
      {"a folder as upload", {"file=" + folder.path(), dest}, "", "Faxumwandlung fehlgeschlagen"},
      {"no renderer installed", {"file=" + ps, dest}, folder.path(), "Verbindung zu Faxdienst fehlgeschlagen"},
      {"no file", {dest}, "", "Systemfehler: Parameter 'file' fehlt"},
      {"no dest", {"file=" + ps}, "", "Systemfehler: Parameter 'dest' fehlt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path.empty() && !OutsideToolUsable("gs")) continue;
    ProgramResult r = RunPirsak(c.request, c.path);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(ErrorPageText(c.message), r.out);
    EXPECT_FALSE(FileExists(folder.File("job.tif")));
  }
}

// dest at the lengths where the render's path in its job folder reaches the service's
// 260-byte recipient field: the longest that fits is served whole, a longer one is
// refused at once, and nothing but dest's set is left in dest's folder.
TEST(PirsakOracle, LongDestIsServedOrRefusedAtOnce) {
  ORVA_NEED_TOOL("gs");
  TempFolder folder;
  std::string ps = folder.File("upload.ps");
  WriteFileBytes(ps, kTwoPages);
  struct {
    size_t length;  // of dest
    bool served;
  } cases[] = {{227, true}, {228, false}, {247, false}, {259, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string base = folder.File(std::to_string(c.length));
    ASSERT_EQ(0, mkdir(base.c_str(), 0700));
    const std::string spool = base + "/" + std::string(c.length - base.size() - 2 - strlen("job.tif"), 's');
    ASSERT_EQ(0, mkdir(spool.c_str(), 0700));
    const std::string dest = spool + "/job.tif";
    ASSERT_EQ(c.length, dest.size());
    auto started = std::chrono::steady_clock::now();
    ProgramResult r = RunPirsak({"file=" + ps, "dest=" + dest, "redir=/fax/sent"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(r.timedOut);
    std::vector<std::string> left = FolderNames(spool);
    std::sort(left.begin(), left.end());
    if (c.served) {
      EXPECT_EQ("status: 302 Found\nlocation: /fax/sent?&pages=2\n\n", r.out);
      EXPECT_EQ((std::vector<std::string>{"job.pdf", "job.png", "job.sff", "job.tif"}), left);
    } else {
      EXPECT_EQ(ErrorPageText("Systemfehler: Parameter 'dest' zu lang"), r.out);
      EXPECT_LT(seconds, 2.0);
      EXPECT_EQ(std::vector<std::string>(), left);
    }
    EXPECT_EQ(0, ProcessesNaming(ps));
  }
}

}  // namespace
