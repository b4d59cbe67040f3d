// The PDF-to-TIFF converter library with Ghostscript: a render runs within its limits
// of processor time, memory and file size, and it dies with the process that called
// the converter.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/outside_tool.h"
#include "tests/tools/support/program_runner.h"

namespace {

typedef int (*PdfToTiffEntry)(const char* tiffPath, const char* pdfPath, int resolution);

// Ghostscript takes a document by its content: PostScript that never ends, named .pdf.
const char kEndless[] = "%!PS\n{ } loop\n";

class Pdf2Tiff : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVA_NEED_TOOL("gs");
    library_ = dlopen(ORVA_PDF2TIFF_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library_) << dlerror();
    convert_ = reinterpret_cast<PdfToTiffEntry>(dlsym(library_, "pdf2tiff"));
    ASSERT_NE(nullptr, convert_);
    document_ = folder_.File("endless.pdf");
    WriteFileBytes(document_, kEndless);
    ASSERT_EQ(0, mkdir(folder_.File("out").c_str(), 0700));
    tiff_ = folder_.File("out/page.tif");
  }
  void TearDown() override {
    if (library_) dlclose(library_);
  }

  TempFolder folder_;
  void* library_ = nullptr;
  PdfToTiffEntry convert_ = nullptr;
  std::string document_, tiff_;
};

TEST_F(Pdf2Tiff, RenderRunsWithinLimits) {
  int result = 0;
  std::thread call([&] { result = convert_(tiff_.c_str(), document_.c_str(), 204); });
  int gs = ProcessNamingWithin(document_, 20000);
  if (gs > 0) {
    EXPECT_EQ("90 95", ProcessLimit(gs, "Max cpu time"));
    EXPECT_EQ("268435456 268435456", ProcessLimit(gs, "Max address space"));
    EXPECT_EQ("67108864 67108864", ProcessLimit(gs, "Max file size"));
    kill(gs, SIGKILL);
  }
  call.join();
  ASSERT_GT(gs, 0);
  EXPECT_NE(0, result);
  EXPECT_EQ(std::vector<std::string>(), FolderNames(folder_.File("out")));
}

TEST_F(Pdf2Tiff, RenderDiesWithTheCaller) {
  fflush(nullptr);
  pid_t caller = fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) _exit(convert_(tiff_.c_str(), document_.c_str(), 204) == 0 ? 0 : 1);
  int gs = ProcessNamingWithin(document_, 20000);
  kill(caller, SIGKILL);
  waitpid(caller, nullptr, 0);
  ASSERT_GT(gs, 0);
  EXPECT_EQ(0, ProcessesNaming(document_));
  for (int left : ProcessIdsNaming(document_)) kill(left, SIGKILL);  // a failed run's
}

}  // namespace
