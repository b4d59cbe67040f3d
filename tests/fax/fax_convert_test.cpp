// Fax document conversion: documents of every kind to the wanted files, the refusals
// with their log lines, the fitted page size, the base path limit, temporary files
// cleaned up, and the PDF converter bound from a library beside a copy of this program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fax/fax_convert.h"
#include "fax/pdf_writer.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/page_array.h"
#include "tests/fax/support/program_copy.h"
#include "tests/fax/support/temp_folder.h"
#include "tests/support/outside_tool.h"

namespace {

// count pages of width x height, each with a black box whose size tells the page apart.
std::vector<Bmp> BoxPages(int count, int width, int height) {
  std::vector<Bmp> pages(count);
  for (int i = 0; i < count; ++i) {
    BmpInit(&pages[i], width, height, BmpWhite);
    for (int y = 10; y < 20 + 10 * i; ++y)
      for (int x = 10; x < 60; ++x) BmpSetPixel(&pages[i], x, y, BmpBlack);
  }
  return pages;
}

void FreePages(std::vector<Bmp>* pages) {
  for (Bmp& p : *pages) BmpFree(&p);
}

class FaxConvertTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(ProcessTempFolder().empty()); }
  void TearDown() override { EXPECT_TRUE(ProcessTempFiles().empty()) << "temporary files left behind"; }
  // A document made by the TIFF writer (byte order "II"); with bigEndian, rewritten by
  // tiffcp in the other order.
  std::vector<uint8_t> TiffDocument(int count, int width, int height, bool bigEndian = false) {
    std::vector<Bmp> pages = BoxPages(count, width, height);
    std::string path = folder_.Path("in.tif"), big = folder_.Path("in-big.tif");
    EXPECT_EQ(TIFFWrite(path.c_str(), pages.data(), count), 1);
    FreePages(&pages);
    if (bigEndian) {
      EXPECT_EQ(RunTool({"tiffcp", "-B", path, big}), 0);
    }
    std::vector<uint8_t> data = ReadWholeFile(bigEndian ? big : path);
    unlink(path.c_str());
    unlink(big.c_str());
    return data;
  }
  std::vector<uint8_t> SffDocument(int count) {
    std::vector<Bmp> pages = BoxPages(count, 1728, 300);
    uint32_t size = 0;
    uint8_t* data = SFFWrite(pages.data(), count, &size);
    std::vector<uint8_t> out(data, data + size);
    free(data);
    FreePages(&pages);
    return out;
  }
  TestFolder folder_;
};

TEST_F(FaxConvertTest, TiffInEitherByteOrderGivesAllFourFilesOfFaxSize) {
  ORVA_NEED_TOOL("tiffcp");
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    std::vector<uint8_t> data = TiffDocument(2, 3456, 4676, big);
    ASSERT_EQ(data[0], big ? 'M' : 'I');
    std::string base = folder_.Path(big ? "doc-be.xyz" : "doc-le.xyz");
    int pages = -1;
    EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatAll, &pages), FaxFormatAll);
    EXPECT_EQ(pages, 2);
    std::string stem = base.substr(0, base.size() - 4);
    PageArray tiff;
    tiff.count = TIFFRead(&tiff.array, (stem + ".tif").c_str());
    ASSERT_EQ(tiff.count, 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(tiff.array[i].width, FaxPageWidth);
      EXPECT_EQ(tiff.array[i].height, FaxPageHeight);
    }
    std::vector<uint8_t> pdf = ReadWholeFile(stem + ".pdf");
    std::string text(pdf.begin(), pdf.end());
    EXPECT_NE(text.find("    /Width 1728\r\n    /Height 2338\r\n"), std::string::npos);
    PageArray sff;
    std::vector<uint8_t> sffData = ReadWholeFile(stem + ".sff");
    sff.count = SFFRead(&sff.array, sffData.data(), uint32_t(sffData.size()));
    EXPECT_EQ(sff.count, 2);
    EXPECT_FALSE(ReadWholeFile(stem + ".png").empty());
  }
}

TEST_F(FaxConvertTest, SffInputIsKeptAsItIs) {
  std::vector<uint8_t> data = SffDocument(2);
  std::string base = folder_.Path("rx.sff");
  int pages = 0;
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatSFF | FaxFormatTIFF, &pages),
            FaxFormatSFF | FaxFormatTIFF);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(ReadWholeFile(base), data);
  PageArray tiff;
  tiff.count = TIFFRead(&tiff.array, folder_.Path("rx.tif").c_str());
  ASSERT_EQ(tiff.count, 2);
  EXPECT_EQ(tiff.array[0].width, 1728);
  EXPECT_NE(tiff.array[0].height, FaxPageHeight);  // SFF pages are not fitted
}

TEST_F(FaxConvertTest, RefusedDocuments) {
  std::vector<uint8_t> badSff = SffDocument(1);
  badSff[4] = 2;  // version 2
  struct Case {
    std::vector<uint8_t> data;
    const char* line;
  } cases[] = {
      {{'%', 'P', 'D', 'F', '-', '1', '.', '4'}, "fax error: no PDF support"},
      {{'I', 'I', '*'}, "fax error: input is not TIFF, SFF or PDF"},
      {{'G', 'I', 'F', '8', '9', 'a'}, "fax error: input is not TIFF, SFF or PDF"},
      {{'I', 'I', '*', 0, 'j', 'u', 'n', 'k'}, "fax error: bad TIFF format"},
      {badSff, "fax error: bad SFF format"},
  };
  ASSERT_EQ(FaxPdfSupported(), 0);
  ASSERT_EQ(FaxLoadPdfConverter(), 0) << "a converter lies beside the test program";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    int pages = 7;
    std::string base = folder_.Path("refused.tif");
    EXPECT_EQ(FaxConvert(c.data.data(), int32_t(c.data.size()), base.c_str(), FaxFormatAll, &pages), 0);
    EXPECT_EQ(pages, 0);
    EXPECT_TRUE(log.Contains(c.line));
  }
  int pages = 7;
  EXPECT_EQ(FaxConvert(nullptr, 5, "x", FaxFormatAll, &pages), 0);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(FolderNames(folder_.path()).size(), 0u);  // no file written
}

TEST_F(FaxConvertTest, MaskZeroStillCountsThePages) {
  std::vector<uint8_t> data = TiffDocument(3, 100, 100);
  int pages = 0;
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), folder_.Path("none").c_str(), 0, &pages), 0);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(FolderNames(folder_.path()).size(), 0u);
}

TEST_F(FaxConvertTest, BasePathBeyondThePathLimitWritesNothing) {
  std::vector<uint8_t> data = SffDocument(1);
  std::string base = folder_.Path(std::string(300 - folder_.path().size(), 'a') + ".sff");
  LogCapture log;
  int pages = 0;
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatAll, &pages), 0);
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(log.Contains("fax error: path too long"));
  std::vector<std::string> names = FolderNames(folder_.path());
  EXPECT_EQ(names.size(), 0u) << names[0];
}

TEST(FaxDataKindTest, FirstFourBytes) {
  struct Case {
    const char* data;
    int length, kind;
  } cases[] = {{"II*\0", 4, FaxDataTIFF}, {"MM\0*", 4, FaxDataTIFF}, {"Sfff", 4, FaxDataSFF},
               {"%PDF", 4, FaxDataOther}, {"II*\0", 3, FaxDataOther}, {"MM*\0", 4, FaxDataOther},
               {"sfff", 4, FaxDataOther}};
  for (const Case& c : cases)
    EXPECT_EQ(FaxDataKind(reinterpret_cast<const uint8_t*>(c.data), c.length), c.kind) << c.data;
  EXPECT_EQ(FaxDataKind(nullptr, 4), FaxDataOther);
}

// ---- the PDF converter beside a copy of this program -----------------------------------

std::string ConverterLibrary() {
  const char* dir = getenv("ORVA_BINARY_DIR");
  return dir ? std::string(dir) + "/standins/pdf2tiff/pdf2tiff.so" : "";
}

TEST(PdfConverterTest, BoundFromTheProgramFolder) {
  if (InProgramCopy()) GTEST_SKIP();
  std::vector<uint8_t> library = ReadWholeFile(ConverterLibrary());
  ORVA_NEED(!library.empty(), "the converter stand-in was not built");
  ORVA_NEED_TOOL("gs");
  for (const char* place : {"tools/pdf2tiff.so", "pdf2tiff.so"}) {
    SCOPED_TRACE(place);
    TestFolder folder;
    mkdir(folder.Path("tools").c_str(), 0700);
    ASSERT_TRUE(WriteWholeFile(folder.Path(place), library.data(), library.size()));
    std::string out;
    EXPECT_EQ(RunTestsInProgramCopy(folder.Path("prog"), "PdfConverterChild.*", &out), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 4 tests"), std::string::npos) << out;
  }
}

TEST(PdfConverterChild, PdfBecomesFittedPages) {
  if (!InProgramCopy()) GTEST_SKIP() << "runs in a copy of this program";
  {
    LogCapture log;
    EXPECT_EQ(FaxInit(), 1);
    EXPECT_TRUE(log.Contains("PDF support enabled"));
  }
  ASSERT_FALSE(ProcessTempFolder().empty());
  TestFolder folder;
  // A PDF of two A4 pages, each a fax page with a black box in its top left quarter.
  std::vector<Bmp> pages = BoxPages(2, 1728, 2338);
  for (Bmp& p : pages)
    for (int y = 200; y < 600; ++y)
      for (int x = 200; x < 800; ++x) BmpSetPixel(&p, x, y, BmpBlack);
  std::string pdf = folder.Path("in.pdf");
  ASSERT_EQ(PDFWriteFile(pdf.c_str(), pages.data(), 2), 1);
  FreePages(&pages);
  std::vector<uint8_t> data = ReadWholeFile(pdf);
  int count = 0;
  std::string base = folder.Path("out.pdf");
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), base.c_str(), FaxFormatTIFF, &count), FaxFormatTIFF);
  EXPECT_EQ(count, 2);
  PageArray tiff;
  tiff.count = TIFFRead(&tiff.array, folder.Path("out.tif").c_str());
  ASSERT_EQ(tiff.count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(tiff.array[i].width, FaxPageWidth);
    EXPECT_EQ(tiff.array[i].height, FaxPageHeight);
    // 200 dpi A4 is 1654 x 2339 pixels: the box stays close to where it was.
    EXPECT_EQ(BmpGetPixel(&tiff.array[i], 500, 400) & 0xFFFFFF, 0u);
    EXPECT_EQ(BmpGetPixel(&tiff.array[i], 1200, 1600) & 0xFFFFFF, 0xFFFFFFu);
  }
  std::vector<std::string> names = FolderNames(folder.path());
  EXPECT_EQ(names.size(), 2u);  // in.pdf and out.tif
  EXPECT_TRUE(ProcessTempFiles().empty());
}

TEST(PdfConverterChild, ConverterFailureIsLogged) {
  if (!InProgramCopy()) GTEST_SKIP() << "runs in a copy of this program";
  ASSERT_EQ(FaxLoadPdfConverter(), 1);
  ASSERT_FALSE(ProcessTempFolder().empty());
  TestFolder folder;
  const char broken[] = "%PDF-1.4\nthis is not a document\n";
  LogCapture log;
  int count = 9;
  EXPECT_EQ(FaxConvert(reinterpret_cast<const uint8_t*>(broken), int32_t(sizeof broken - 1),
                       folder.Path("x.tif").c_str(), FaxFormatAll, &count),
            0);
  EXPECT_EQ(count, 0);
  std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(log.Contains("fax error: can't convert PDF to TIFF (error ")) << (lines.empty() ? "" : lines[0]);
  std::vector<std::string> names = FolderNames(folder.path());
  EXPECT_TRUE(names.empty()) << names[0];
  EXPECT_TRUE(ProcessTempFiles().empty());
}

// The converter's TIFF takes the place of a link found at its name; the file the link
// pointed at keeps its bytes, and the converter leaves nothing of its own behind.
TEST(PdfConverterChild, ConverterReplacesALinkAtItsOutput) {
  if (!InProgramCopy()) GTEST_SKIP() << "runs in a copy of this program";
  ASSERT_EQ(FaxLoadPdfConverter(), 1);
  TestFolder folder;
  std::vector<Bmp> pages = BoxPages(1, 1728, 2338);
  std::string pdf = folder.Path("in.pdf");
  ASSERT_EQ(PDFWriteFile(pdf.c_str(), pages.data(), 1), 1);
  FreePages(&pages);
  std::string victim = folder.Path("victim");
  ASSERT_TRUE(WriteWholeFile(victim, "mine", 4));
  std::string tiff = folder.Path("out.tif");
  ASSERT_EQ(symlink(victim.c_str(), tiff.c_str()), 0);
  EXPECT_EQ(FaxPdfToTiff(tiff.c_str(), pdf.c_str(), 200), 0);
  std::vector<uint8_t> kept = ReadWholeFile(victim);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
  struct stat st;
  ASSERT_EQ(lstat(tiff.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(FolderNames(folder.path()).size(), 3u);  // in.pdf, out.tif, victim
}

TEST(PdfConverterChild, DamagedPdfIsAConversionError) {
  if (!InProgramCopy()) GTEST_SKIP() << "runs in a copy of this program";
  ASSERT_EQ(FaxLoadPdfConverter(), 1);
  ASSERT_FALSE(ProcessTempFolder().empty());
  TestFolder folder;
  std::vector<Bmp> pages = BoxPages(2, 1728, 2338);
  std::string pdf = folder.Path("in.pdf");
  ASSERT_EQ(PDFWriteFile(pdf.c_str(), pages.data(), 2), 1);
  FreePages(&pages);
  std::vector<uint8_t> data = ReadWholeFile(pdf);
  unlink(pdf.c_str());
  // The first page's content stream overwritten: Ghostscript would skip what it cannot
  // run and render a blank page.
  std::string text(data.begin(), data.end());
  size_t content = text.find("stream\r\nq 1 0 0 1");
  ASSERT_NE(content, std::string::npos);
  for (size_t i = content + 8; i < content + 20; ++i) data[i] = 'X';
  LogCapture log;
  int count = 9;
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), folder.Path("x.tif").c_str(), FaxFormatAll, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(log.Contains("fax error: can't convert PDF to TIFF (error "));
  std::vector<std::string> names = FolderNames(folder.path());
  EXPECT_TRUE(names.empty()) << names[0];
  EXPECT_TRUE(ProcessTempFiles().empty());
}

}  // namespace
