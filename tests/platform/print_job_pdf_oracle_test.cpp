// The print job's PDF read back by outside tools: qpdf finds the file sound, pdfimages
// lists each picture with the depth of its colour class (1 bit for black and white, 8
// for gray), and pdfinfo gives the medium's page size; a fax page costs kilobytes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/print_job_pdf.h"
#include "platform/print_media.h"
#include "tests/common/support/command_output.h"
#include "tests/support/outside_tool.h"

namespace {

bool AppendTo(void* state, const char* data, size_t size) {
  static_cast<std::string*>(state)->append(data, size);
  return true;
}

bool Refuse(void*, const char*, size_t) { return false; }

// A bottom-up surface of width x height pixels filled by pixel(x, y) (y from the top).
struct Picture {
  std::vector<uint32_t> pixels;
  DrawSurface surface;
  template <typename F>
  Picture(int width, int height, F pixel) : pixels(static_cast<size_t>(width) * height) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(height - 1 - y) * width + x] = pixel(x, y);
    surface = {pixels.data(), width, height};
  }
};

// The tool's output as one text, runs of blanks squeezed to one so that columns
// compare without their padding.
std::string Squeezed(const std::string& command) {
  std::string text;
  for (const std::string& line : CommandOutputLines(command)) {
    for (char c : line)
      if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    text += '\n';
  }
  return text;
}

TEST(PrintJobPdf, ToolsReadTheJobAsWritten) {
  for (const char* tool : {"qpdf", "pdfimages", "pdfinfo"})
    ORVA_NEED_TOOL(tool);
  // A fax page: black text-like bars on white; a gray wedge.
  Picture fax(1728, 2338, [](int x, int y) { return (y / 20) % 5 == 0 && x % 300 < 200 ? 0xFF000000u : 0xFFFFFFFFu; });
  Picture gray(256, 64, [](int x, int) { return 0xFF000000u | 0x010101u * static_cast<uint32_t>(x); });
  PrintMedia a4 = PrintMediaA4();
  std::string pdf;
  PrintJobPdf job;
  ASSERT_TRUE(PrintJobPdfBegin(&job, AppendTo, &pdf, PrintMediaPoints(a4.width), PrintMediaPoints(a4.length)));
  PrintJobPdfStartPage(&job);
  ASSERT_TRUE(PrintJobPdfDrawImage(&job, &fax.surface, 1728, 2338, 18, 36, 559.2, 756.6));
  ASSERT_TRUE(PrintJobPdfEndPage(&job));
  size_t firstPage = pdf.size();
  PrintJobPdfStartPage(&job);
  ASSERT_TRUE(PrintJobPdfDrawImage(&job, &gray.surface, 256, 64, 0, 0, 256, 64));
  ASSERT_TRUE(PrintJobPdfDrawImage(&job, &fax.surface, 100, 50, 0, 100, 100, 50));  // a part of it
  ASSERT_TRUE(PrintJobPdfEndPage(&job));
  ASSERT_TRUE(PrintJobPdfEnd(&job));
  EXPECT_LT(firstPage, 64u * 1024) << "a fax page in the spool";

  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/print_job_pdf_XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, pdf.data(), pdf.size()), static_cast<ssize_t>(pdf.size()));
  close(fd);
  Squeezed(std::string("qpdf --check ") + path.data());
  std::string info = Squeezed(std::string("pdfinfo ") + path.data());
  EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size: 595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  std::string images = Squeezed(std::string("pdfimages -list ") + path.data());
  // page num type width height color comp bpc ...
  std::vector<std::string> expected = {"1 0 image 1728 2338 gray 1 1", "2 1 image 256 64 gray 1 8",
                                       "2 2 image 100 50 gray 1 1"};
  for (const std::string& e : expected) EXPECT_NE(images.find(e), std::string::npos) << e << "\n" << images;
  unlink(path.data());
}

TEST(PrintJobPdf, ARefusingSinkEndsTheJob) {
  PrintJobPdf job;
  EXPECT_FALSE(PrintJobPdfBegin(&job, Refuse, nullptr, 595, 842));
}

}  // namespace
