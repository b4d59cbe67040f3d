// Fax printing through a recording spooler: one job per document, the scale and shift
// of each page for both print modes, every failure of the spooler logged and the job
// aborted; the real CUPS spooler refuses a printer that does not exist.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/profile.h"
#include "fax/fax_convert.h"
#include "fax/fax_print.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "platform/print_media.h"
#include "platform/print_spooler.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"

namespace {

// The recording spooler: every call as a line; failures switched on by name.
struct Recorder {
  std::vector<std::string> calls;
  std::string failOpen, failAt;  // failAt: "startDoc", "startPage2", "endPage1", "endDoc"
  int pages = 0;
};
Recorder* recorder = nullptr;

bool Fails(const std::string& what) { return recorder->failAt == what; }

void* FakeOpen(const char* printer, PrintError* error) {
  recorder->calls.push_back(std::string("open ") + printer);
  if (recorder->failOpen == printer) {
    *error = {1801, "The printer or class does not exist."};
    return nullptr;
  }
  return recorder;
}
int FakeStartDoc(void*, const char* name) {
  recorder->calls.push_back(std::string("startDoc ") + name);
  return Fails("startDoc") ? 0 : 17;
}
// A4 with the margins of an ordinary laser printer: 1/4 inch at the sides, 1/2 inch at
// top and bottom.
PrintMedia LaserA4() {
  PrintMedia media = PrintMediaA4();
  media.left = media.right = 635;
  media.top = media.bottom = 1270;
  return media;
}
void FakeMetrics(void*, PrinterMetrics* m) { *m = PrintMediaMetrics(LaserA4()); }
int FakeStartPage(void*) {
  ++recorder->pages;
  recorder->calls.push_back("startPage");
  return Fails("startPage" + std::to_string(recorder->pages)) ? 0 : 1;
}
int FakeDraw(void*, int x, int y, const DrawSurface* s, int w, int h, float scale, float offset) {
  char line[128];
  snprintf(line, sizeof line, "draw %d,%d %dx%d of %dx%d scale %.4f shift %.0f", x, y, w, h, s->width, s->height,
           scale, offset);
  recorder->calls.push_back(line);
  return 1;
}
int FakeEndPage(void*) {
  recorder->calls.push_back("endPage");
  return Fails("endPage" + std::to_string(recorder->pages)) ? 0 : 1;
}
int FakeEndDoc(void*) {
  recorder->calls.push_back("endDoc");
  return Fails("endDoc") ? 0 : 1;
}
void FakeAbort(void*) { recorder->calls.push_back("abortDoc"); }
void FakeClose(void*) { recorder->calls.push_back("close"); }
void FakeLastError(void*, PrintError* error) { *error = {1223, ""}; }

const PrintSpooler kFake = {FakeOpen,    FakeStartDoc, FakeMetrics, FakeStartPage, FakeDraw,
                            FakeEndPage, FakeEndDoc,   FakeAbort,   FakeClose,     FakeLastError};

class FaxPrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The profile lies in the process's own folder, taken once per process.
    setenv("ORVA_COMMON_APPDATA", (ProcessTempFolder() + "/appdata").c_str(), 1);
  }
  void SetUp() override {
    recorder = &rec_;
    PrintSpoolerReplace(&kFake);
    ProfileSetInt("main", "printmode", 0);
    for (Bmp& p : pages_) BmpInit(&p, 1728, 2338, BmpWhite);
  }
  void TearDown() override {
    PrintSpoolerReplace(nullptr);
    for (Bmp& p : pages_) BmpFree(&p);
  }
  Recorder rec_;
  Bmp pages_[2];
};

TEST_F(FaxPrintTest, EachPageScaledToTheWidthOfItsMode) {
  struct Case {
    int mode;
    const char* draw;
  } cases[] = {
      // printable width 2480 - 2 x 75 pixels, from the printable area's corner
      {0, "draw 0,0 1728x2338 of 1728x2338 scale 1.3484 shift 0"},
      // the paper's width, shifted left by the left margin onto the paper's edge
      {1, "draw 0,0 1728x2338 of 1728x2338 scale 1.4352 shift 75"},
      {7, "draw 0,0 1728x2338 of 1728x2338 scale 1.3484 shift 0"},
  };
  for (const Case& c : cases) {
    rec_ = Recorder();
    ProfileSetInt("main", "printmode", c.mode);
    EXPECT_EQ(PrintDoc(pages_, 2, "Laser", "Fax"), 1);
    std::vector<std::string> expected = {"open Laser", "startDoc Fax", "startPage", c.draw, "endPage",
                                         "startPage",  c.draw,         "endPage",   "endDoc", "close"};
    EXPECT_EQ(rec_.calls, expected) << c.mode;
  }
  rec_ = Recorder();
  EXPECT_EQ(PrintDoc(pages_, 1, "Laser", nullptr), 1);
  EXPECT_EQ(rec_.calls[1], "startDoc ");
}

TEST_F(FaxPrintTest, FailuresAreLoggedAndTheJobAborted) {
  struct Case {
    std::string failAt, line;
    std::vector<std::string> tail;  // the last calls
  } cases[] = {
      {"startDoc", "print error: StartDoc() returned 0", {"startDoc Fax", "close"}},
      {"startPage2", "print error: 1223", {"endPage", "startPage", "abortDoc", "close"}},
      {"endPage1", "print error: 1223", {"endPage", "abortDoc", "close"}},
      {"endDoc", "print error: 1223", {"endDoc", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    rec_ = Recorder();
    rec_.failAt = c.failAt;
    LogCapture log;
    EXPECT_EQ(PrintDoc(pages_, 2, "Laser", "Fax"), 0);
    EXPECT_TRUE(log.Contains(c.line));
    std::vector<std::string> tail(rec_.calls.end() - c.tail.size(), rec_.calls.end());
    EXPECT_EQ(tail, c.tail);
  }
  rec_ = Recorder();
  rec_.failOpen = "Nowhere";
  LogCapture log;
  EXPECT_EQ(PrintDoc(pages_, 2, "Nowhere", "Fax"), 0);
  // The spooler's reason stands beside the code.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"print error: CreateDC(): 1801 The printer or class does not exist."});
  EXPECT_EQ(rec_.calls, std::vector<std::string>{"open Nowhere"});
  rec_ = Recorder();
  EXPECT_EQ(PrintDoc(nullptr, 2, "Laser", "Fax"), 0);
  EXPECT_EQ(PrintDoc(pages_, 2, nullptr, "Fax"), 0);
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(FaxPrintTest, SlotDocumentsArePrinted) {
  uint32_t size = 0;
  uint8_t* document = SFFWrite(pages_, 2, &size);
  int slot = FaxSlotOpen();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(FaxSlotPrint(slot, "Laser", "Fax"), 0);  // no data yet
  ASSERT_EQ(FaxSlotWrite(slot, document, int(size)), 1);
  EXPECT_EQ(FaxSlotPrint(slot, "Laser", "Fax"), 1);
  EXPECT_EQ(std::count(rec_.calls.begin(), rec_.calls.end(), "startPage"), 2);
  FaxSlotClose(slot);
  EXPECT_EQ(FaxSlotPrint(slot, "Laser", "Fax"), 0);
  EXPECT_EQ(FaxSlotPrint(-1, "Laser", "Fax"), 0);
  // A header of another version is refused by the reader.
  document[4] = 2;
  slot = FaxSlotOpen();
  FaxSlotWrite(slot, document, int(size));
  rec_ = Recorder();
  EXPECT_EQ(FaxSlotPrint(slot, "Laser", "Fax"), 0);
  EXPECT_TRUE(rec_.calls.empty());
  FaxSlotClose(slot);
  free(document);
}

TEST_F(FaxPrintTest, SelfTestReadsTestTifOfTheCurrentFolder) {
  TestFolder folder;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  {
    LogCapture log;
    PrintTest();
    EXPECT_TRUE(log.Contains("pic = "));
  }
  ASSERT_EQ(TIFFWrite("test.tif", pages_, 1), 1);
  {
    LogCapture log;
    PrintTest();
    EXPECT_TRUE(log.Contains("PrintDoc = 1"));
    EXPECT_EQ(rec_.calls[0], "open Microsoft XPS Document Writer");
  }
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(CupsSpoolerTest, AServerThatIsNotThereIsNotAnUnknownPrinter) {
  TestFolder folder;
  setenv("CUPS_SERVER", (folder.path() + "/no-server.sock").c_str(), 1);
  cupsSetServer(nullptr);  // the library takes the variable again
  PrintSpoolerReplace(nullptr);
  ASSERT_EQ(PrintSpoolerCurrent(), PrintSpoolerCups());
  Bmp page;
  BmpInit(&page, 10, 10, BmpWhite);
  LogCapture log;
  EXPECT_EQ(PrintDoc(&page, 1, "no-such-printer-here", "Fax"), 0);
  EXPECT_TRUE(log.Contains("print error: CreateDC(): 1722 cannot reach the print server: ")) << testing::PrintToString(log.Lines());
  BmpFree(&page);
  unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

}  // namespace
