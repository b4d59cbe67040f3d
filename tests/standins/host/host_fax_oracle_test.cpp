// The host's fax slots on the fax imaging library: the received fax and documents in
// memory become the files asked for, the result mask says truthfully which were written
// (scripted converter failures included), and the transmission report is a real PDF;
// libtiff's tiffinfo, qpdf, pdfinfo and pngcheck judge the files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fax/bmp.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "standins/host/host.h"
#include "tests/support/outside_tool.h"

namespace {

// What the linked module's Start does with the dialog record this time.
std::function<void(DialogContext*)> gDialogBody;

// These three functions are the linked module's entry points, registered in SetUp under the name
// fax.zrd. The info pointer may be null.
const char* FaxGetInfo(int32_t* info) {
  if (info) *info = 0;
  return "FaxProbe";
}
// Answering 0 accepts the call, so the host goes on to FaxStart.
int32_t FaxStartRequest(DialogContext*) { return 0; }
int32_t FaxStart(DialogContext* ctx) {
  // Must come before the body: a slot called ahead of it is a finding, and the tests here expect
  // none from a correct dialog.
  ctx->DeclareInterface(ctx, 25, sizeof(DialogContext));
  // Calling an empty std::function throws, so a run without a body just returns.
  if (gDialogBody) gDialogBody(ctx);
  return 0;
}

// A file that can't be opened gives an empty string, so a comparison with a real document fails
// instead of passing unnoticed.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Output of a shell command (stderr joined), and its exit status in *status.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  // Leaves *status alone when the shell can't be started. Callers begin with -1, so their check
  // for 0 then fails.
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  // The output is read to its end before pclose, so the command can't stall on a full pipe while
  // the test waits for it.
  return out;
}

// count pages of 1728 x height with a black bar whose row depends on the page.
std::vector<Bmp> MakePages(int count, int height) {
  // Page i has its bar in rows 100 + 40i to 119 + 40i, so the third page (i = 2) uses rows 180 to
  // 199. The bars don't overlap, and the height must leave room for the last one. The caller
  // releases the bitmaps with FreePages.
  std::vector<Bmp> pages(count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(BmpInit(&pages[i], 1728, height, BmpWhite), 1);
    for (int y = 100 + 40 * i; y < 120 + 40 * i; ++y) {
      for (int x = 200; x < 1500; ++x) BmpSetPixel(&pages[i], x, y, BmpBlack);
    }
  }
  return pages;
}

// Releases the bitmaps but leaves the vector's length as it is; SetUp assigns a new vector before
// it uses the variable again.
void FreePages(std::vector<Bmp>* pages) {
  for (Bmp& page : *pages) BmpFree(&page);
}

class HostFaxTest : public ::testing::Test {
 protected:
  // The temporary folder of the whole program: the fax routines' temporary files go
  // there, and the common library reads TMPDIR once per process.
  static std::string& SuiteDir() {
    // A static inside the function needs no definition outside the class, and the returned
    // reference lets SetUpTestSuite fill it in.
    static std::string suiteDir;
    return suiteDir;
  }
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/orva-hostfax-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    SuiteDir() = tmpl;
    // Set before the first test creates a host, because a later change would not be noticed once
    // the variable has been read.
    setenv("TMPDIR", tmpl, 1);
  }
  static void TearDownTestSuite() { EXPECT_EQ(system(("rm -rf '" + SuiteDir() + "'").c_str()), 0); }

  std::string dir;
  Host* host = nullptr;
  // The SFF document has 2 pages and the TIFF document 3, so the page counts in the tables also
  // tell which one was read.
  std::string sffDocument, tiffDocument;

  void SetUp() override {
    std::string tmpl = SuiteDir() + "/test-XXXXXX";
    // The name keeps its length, so mkdtemp can write straight into the string's own buffer.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    std::vector<Bmp> pages = MakePages(2, 1100);
    uint32_t size = 0;
    uint8_t* sff = SFFWrite(pages.data(), 2, &size);
    ASSERT_NE(sff, nullptr);
    // Copied with its explicit size, since a binary document may contain zero bytes. The buffer
    // belongs to the caller and is freed right after.
    sffDocument.assign(reinterpret_cast<char*>(sff), size);
    free(sff);
    // The scripts name in.sff, doc.tif and note.txt without a folder; RunDialog passes dir along
    // with each line.
    std::ofstream(dir + "/in.sff", std::ios::binary) << sffDocument;
    FreePages(&pages);
    pages = MakePages(3, 2200);
    ASSERT_EQ(TIFFWrite((dir + "/doc.tif").c_str(), pages.data(), 3), 1);
    FreePages(&pages);
    tiffDocument = Slurp(dir + "/doc.tif");
    std::ofstream(dir + "/note.txt") << "fax page";
    // Slurp answers a missing file with an empty string, so this catches a fixture that was not
    // written.
    ASSERT_FALSE(tiffDocument.empty());

    HostConfig config;
    config.outputDir = dir + "/out";
    config.moduleDir = dir + "/modules";
    std::string error;
    host = HostCreate(config, &error);
    ASSERT_NE(host, nullptr) << error;
    // The name must match call.module in RunDialog. The module folder configured above is never
    // created, so nothing can come from disk.
    HostAddLinkedModule(host, "fax.zrd", FaxGetInfo, FaxStartRequest, FaxStart);
  }
  void TearDown() override {
    // The last body holds references to variables of a test that has already returned, so it must
    // not stay callable.
    gDialogBody = nullptr;
    HostDestroy(host);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  // Runs one dialog of the linked module with the script lines and the body.
  HostDialogResult RunDialog(const std::vector<std::string>& script, std::function<void(DialogContext*)> body) {
    HostCall call;
    call.module = "fax.zrd";
    call.callType = CallTypeFax;
    call.faxHandle = 7;
    for (const std::string& line : script) {
      std::string error;
      EXPECT_EQ(HostScriptAddLine(&call.script, line, dir, &error), 1) << error;
    }
    // The body stays in the global while the dialog runs. It writes its answers into the test's
    // variables, which are read once HostRunDialog has returned.
    gDialogBody = std::move(body);
    HostDialogResult result;
    EXPECT_EQ(HostRunDialog(host, call, &result), 1);
    return result;
  }
  // The TIFF file has count pages, the first width x height (any height for 0).
  static void ExpectTiffPages(const std::string& path, int count, int width, int height) {
    int status = -1;
    std::string info = RunCommand("tiffinfo '" + path + "'", &status);
    EXPECT_EQ(status, 0) << info;
    size_t pages = 0;
    // tiffinfo prints this heading once for each page. Searching on from at + 1 steps past the
    // match just counted.
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1)) {
      ++pages;
    }
    EXPECT_EQ(pages, static_cast<size_t>(count)) << info;
    // With height 0 the text ends after "Image Length: ", so the search accepts any length.
    std::string size = "Image Width: " + std::to_string(width) + " Image Length: ";
    if (height > 0) size += std::to_string(height);
    EXPECT_NE(info.find(size), std::string::npos) << info;
  }
  static void ExpectPdfPages(const std::string& path, int count) {
    // qpdf judges the structure of the file, while pdfinfo supplies the page count.
    int status = -1;
    std::string check = RunCommand("qpdf --check '" + path + "'", &status);
    EXPECT_EQ(status, 0) << check;
    std::string info = RunCommand("pdfinfo '" + path + "'", &status);
    size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the 6 characters of "Pages:"; atoi passes over the blanks that follow.
    EXPECT_EQ(atoi(info.c_str() + at + 6), count) << info;
  }
  static void ExpectPng(const std::string& path) {
    int status = -1;
    std::string check = RunCommand("pngcheck '" + path + "'", &status);
    EXPECT_EQ(status, 0) << check;
  }
};

TEST_F(HostFaxTest, ReceivedFaxBecomesTheFilesAskedFor) {
  ORVA_NEED_TOOLS("tiffinfo", "qpdf", "pdfinfo", "pngcheck");
  // wanted and written are masks: 1 is SFF, 2 PDF, 4 TIFF and 8 PNG. Asking for 14 means all but
  // the SFF; when PDF and PNG fail, 14 - 2 - 8 leaves 4.
  struct Case {
    std::vector<std::string> script;
    int32_t wanted;
    int32_t written;
    int32_t pages;
  } cases[] = {
      {{"fax-file sff in.sff"}, 15, 15, 2},
      {{"fax-file sff in.sff"}, 14, 14, 2},
      {{"fax-file sff in.sff", "fax-fail pdf png"}, 14, 4, 2},  // the module warns for PDF and PNG
      {{"fax-file sff in.sff", "fax-fail pdf tif png"}, 14, 0, 2},
      {{"fax-file tif doc.tif"}, 1, 1, 3},                      // a TIFF fixture is converted too
      {{}, 14, 0, 0},                                           // no fax on the line
      // Placeholders that are no fax are copied as they are, with the scripted page count.
      {{"fax-file pdf note.txt", "fax-file png note.txt", "fax-pages 4"}, 14, 10, 4},
      {{"fax-file pdf note.txt", "fax-file png note.txt", "fax-fail png"}, 14, 2, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Every row gets its own folder, rx0, rx1 and so on. In a shared one, files of an earlier row
    // would spoil the check for files that must not exist.
    std::string base = dir + "/rx" + std::to_string(n++) + "/fax.pdf";
    mkdir(base.substr(0, base.rfind('/')).c_str(), 0700);
    // Starting at -1 tells an answer of 0 from a variable that was never set.
    int32_t written = -1, pages = -1;
    HostDialogResult result = RunDialog(c.script, [&](DialogContext* ctx) {
      written = ctx->FaxRxToFiles(ctx->FaxHandle, base.c_str(), c.wanted, &pages);
    });
    EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(pages, c.pages);
    // Cuts the four characters of ".pdf", since the host puts the extension of each format in its
    // place: rx0/fax.pdf also leads to rx0/fax.tif.
    std::string stem = base.substr(0, base.size() - 4);
    const char* extensions[4] = {".sff", ".pdf", ".tif", ".png"};
    for (int bit = 0; bit < 4; ++bit) {
      // Checks both directions: a format in the mask must have its file, and a format left out
      // must not have left one behind.
      EXPECT_EQ(Exists(stem + extensions[bit]), (c.written & (1 << bit)) != 0) << extensions[bit];
    }
    // These placeholders hold plain text, which qpdf and pngcheck would reject, so they are
    // compared byte for byte and the format checks are skipped.
    if (c.script.size() > 0 && c.script[0] == "fax-file pdf note.txt") {
      for (int bit : {1, 3}) {
        if (c.written & (1 << bit)) {
          EXPECT_EQ(Slurp(stem + extensions[bit]), "fax page");
        }
      }
      continue;
    }
    // Two pages mean the fax came from in.sff, and its SFF must be the same bytes. The three-page
    // row starts from a TIFF, so its SFF is newly made and has no original to compare with.
    if ((c.written & 1) && c.pages == 2) {
      EXPECT_EQ(Slurp(stem + ".sff"), sffDocument);
    }
    if (c.written & 2) ExpectPdfPages(stem + ".pdf", c.pages);
    if (c.written & 4) ExpectTiffPages(stem + ".tif", c.pages, 1728, 0);  // SFF pages are not fitted
    if (c.written & 8) ExpectPng(stem + ".png");
  }
}

TEST_F(HostFaxTest, DocumentInMemoryBecomesTheFilesAskedFor) {
  ORVA_NEED_TOOLS("tiffinfo", "qpdf", "pdfinfo", "pngcheck");
  // Has the opening of a PDF but no pages, so it can only be kept as it is; its row expects mask 2
  // and page count 0.
  const std::string pdf = "%PDF-1.4\n% not a real document\n";
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> script;
    int32_t wanted;
    int32_t written;
    int32_t pages;
  } cases[] = {
      {"tiff", tiffDocument, {}, 14, 14, 3},
      {"tiff-no-tif", tiffDocument, {"fax-fail tif"}, 14, 10, 3},
      {"sff", sffDocument, {}, 1, 1, 2},
      {"pdf-kept", pdf, {}, 14, 2, 0},  // no PDF converter: the PDF alone is kept
      {"garbage", "not a fax document", {}, 14, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's name is part of the file name, so the rows can share one folder.
    std::string base = dir + "/" + c.name + ".pdf";
    int32_t written = -1, pages = -1;
    HostDialogResult result = RunDialog(c.script, [&](DialogContext* ctx) {
      written = ctx->FaxDataToFiles(c.document.data(), static_cast<int32_t>(c.document.size()), base.c_str(),
                                    c.wanted, &pages);
    });
    EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(pages, c.pages);
    std::string stem = dir + "/" + c.name;
    if (c.written & 1) {
      EXPECT_EQ(Slurp(stem + ".sff"), c.document);
    }
    // A page count above 0 marks a PDF the host built, which the tools can judge. With 0 the PDF
    // is the given document and must be unchanged.
    if ((c.written & 2) && c.pages > 0) ExpectPdfPages(stem + ".pdf", c.pages);
    if ((c.written & 2) && c.pages == 0) {
      EXPECT_EQ(Slurp(stem + ".pdf"), c.document);
    }
    // The TIFF fixture's pages are 2200 rows high, so a length of 2338 shows that the page really
    // was fitted.
    if (c.written & 4) ExpectTiffPages(stem + ".tif", c.pages, 1728, 2338);  // fitted to the fax page
    EXPECT_EQ(Exists(stem + ".tif"), (c.written & 4) != 0);
    if (c.written & 8) ExpectPng(stem + ".png");
  }
}

TEST_F(HostFaxTest, TransmissionReportIsAOnePagePdf) {
  ORVA_NEED_TOOLS("qpdf", "pdfinfo");
  // The braces set every field to zero, so those not filled in below have a known value.
  FaxReport report = {};
  report.startTime = 1700000000;
  report.endTime = 1700000060;
  strcpy(report.sender, "Anna");
  strcpy(report.number, "0301234");
  report.rate = 14400;
  report.pagesSent = 2;
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> script;
    int32_t result;
  } cases[] = {
      {"sff", sffDocument, {}, 1},
      {"tiff", tiffDocument, {}, 1},
      {"scripted-failure", sffDocument, {"fax-fail report"}, 0},
      {"unreadable", "no fax here", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The report doesn't take this name itself: for sff.pdf the file is sff.report.pdf.
    std::string base = dir + "/" + c.name + ".pdf";
    int32_t ok = -1;
    HostDialogResult result = RunDialog(c.script, [&](DialogContext* ctx) {
      ok = ctx->FaxReportPdf(&report, c.document.data(), static_cast<int32_t>(c.document.size()), base.c_str());
    });
    EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    EXPECT_EQ(ok, c.result);
    std::string path = dir + "/" + c.name + ".report.pdf";
    // A failed report must leave no file, whether the script forced the failure or the document
    // couldn't be read.
    EXPECT_EQ(Exists(path), c.result == 1);
    // One page in each case, although the documents have 2 and 3 pages.
    if (c.result == 1) ExpectPdfPages(path, 1);
  }
}

TEST_F(HostFaxTest, RelativeBasePathIsAFinding) {
  int32_t written = -1;
  HostDialogResult result = RunDialog({"fax-file sff in.sff"}, [&](DialogContext* ctx) {
    // A good fax is on the line, so the relative path alone causes the refusal. The page count
    // isn't needed and is passed as null.
    written = ctx->FaxRxToFiles(ctx->FaxHandle, "fax.pdf", 14, nullptr);
  });
  EXPECT_EQ(written, 0);
  // ASSERT, because the next line reads the first finding. Exactly one is expected.
  ASSERT_EQ(result.findings.size(), 1u);
  EXPECT_NE(result.findings[0].find("base path fax.pdf"), std::string::npos);
}

}  // namespace
