// Whole-file routines over TIFF files: SFF documents, PDF and PNG files from a TIFF
// file, the checked whole file, page descriptions, and each routine's refusals.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fax/fax_convert.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"
#include "tests/support/outside_tool.h"

namespace {

// Fixture for the whole-file routines. Each test gets its own folder for the files it names
// itself, while the library's own temporary files go to the process folder. TearDown checks that
// the process folder holds no files, so every test here also checks that its library calls clean
// up, the refused ones included.
class TiffFilesTest : public ::testing::Test {
 protected:
  // The call also makes the library take the folder, so it must come before the first library call
  // of the process. A fatal failure in SetUp keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(ProcessTempFolder().empty()); }
  void TearDown() override { EXPECT_TRUE(ProcessTempFiles().empty()); }
  // A TIFF file of pages with the given descriptions (null: none), gray boxes on white.
  std::string MakeTiff(const std::string& name, std::vector<const char*> texts) {
    std::vector<Bmp> pages(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      BmpInit(&pages[i], 400, 300, BmpWhite);
      for (int y = 50; y < 100; ++y)
        for (int x = 50; x < 150; ++x) BmpSetPixel(&pages[i], x, y, 0xFF606060u);
      // Class 1 stores the page as 8-bit gray, so the box reaches the routine under test as gray
      // and any dithering happens there, not in TIFFWrite.
      pages[i].colorClass = 1;
      if (texts[i]) pages[i].text = strdup(texts[i]);
    }
    std::string path = folder_.Path(name);
    EXPECT_EQ(TIFFWrite(path.c_str(), pages.data(), int(pages.size())), 1);
    for (Bmp& p : pages) BmpFree(&p);
    return path;
  }
  TestFolder folder_;
};

TEST_F(TiffFilesTest, SffDocumentsFromFileAndMemory) {
  std::string path = MakeTiff("two.tif", {nullptr, nullptr});
  int32_t size = 0, pages = 0;
  uint8_t* document = TIFFToSFF(path.c_str(), &size, &pages);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(pages, 2);
  Bmp* decoded = nullptr;
  int count = SFFRead(&decoded, document, uint32_t(size));
  EXPECT_EQ(count, 2);
  // The gray box was dithered to a black and white pattern.
  int black = 0;
  // Row 75 crosses the box, which covers rows 50 to 99. Gray 0x60 is 96 of 255, about 38 percent
  // white, so some 62 of the 100 pixels should be black; the bounds leave room for the dither
  // pattern.
  for (int x = 50; x < 150; ++x) black += (BmpGetPixel(&decoded[0], x, 75) & 0xFFFFFF) == 0;
  EXPECT_GT(black, 40);
  EXPECT_LT(black, 80);
  for (int i = 0; i < count; ++i) BmpFree(&decoded[i]);
  free(decoded);

  std::vector<uint8_t> data = ReadWholeFile(path);
  int32_t size2 = 0, pages2 = 0;
  uint8_t* fromMemory = TIFFDataToSFF(data.data(), int32_t(data.size()), &size2, &pages2);
  ASSERT_NE(fromMemory, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(fromMemory, fromMemory + size2), std::vector<uint8_t>(document, document + size));
  EXPECT_EQ(pages2, 2);
  free(fromMemory);
  free(document);
}

TEST_F(TiffFilesTest, RefusalsLogTheirLines) {
  std::string missing = folder_.Path("missing.tif"), junk = folder_.Path("junk.tif");
  // The length is given because the text holds a zero byte. The first four bytes are a valid
  // little-endian TIFF signature, but the next four, read as the directory offset, point far
  // beyond the 12 bytes, so the file opens and the TIFF in it does not.
  WriteWholeFile(junk, "II*\0nonsense", 12);
  LogCapture log;
  // The value -3 is one that no success gives, so finding it again below shows that TIFFToSFF
  // leaves both outputs alone when it refuses.
  int32_t size = -3, pages = -3;
  EXPECT_EQ(TIFFToSFF(missing.c_str(), &size, &pages), nullptr);
  EXPECT_TRUE(log.Contains("error: can't open file '" + missing + "'"));
  EXPECT_EQ(TIFFToSFF(junk.c_str(), &size, &pages), nullptr);
  EXPECT_EQ(size, -3);
  EXPECT_EQ(pages, -3);
  EXPECT_EQ(TIFFReadChecked(missing.c_str(), &size, &pages), nullptr);
  EXPECT_TRUE(log.Contains("error: can't open <" + missing + ">"));
  EXPECT_EQ(TIFFReadChecked(junk.c_str(), &size, &pages), nullptr);
  EXPECT_LE(pages, 0);
  std::string png = folder_.Path("p.png"), pdf = folder_.Path("p.pdf");
  EXPECT_EQ(TIFFToPNG(missing.c_str(), png.c_str(), 216, 292), 0);
  EXPECT_EQ(TIFFToPNG(junk.c_str(), png.c_str(), 216, 292), 0);
  // The match stops after the minus sign: the test asks for a negative code but not for a
  // particular one.
  EXPECT_TRUE(log.Contains("error: reading TIFF file <" + junk + ">: -"));
  EXPECT_EQ(TIFFToPDF(missing.c_str(), pdf.c_str()), 0);
  EXPECT_EQ(TIFFToPDF(junk.c_str(), pdf.c_str()), 0);
}

TEST_F(TiffFilesTest, CheckedFilePreviewAndPdf) {
  std::string path = MakeTiff("three.tif", {nullptr, nullptr, nullptr});
  int32_t size = 0, pages = 0;
  uint8_t* whole = TIFFReadChecked(path.c_str(), &size, &pages);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(std::vector<uint8_t>(whole, whole + size), ReadWholeFile(path));
  free(whole);
  std::string png = folder_.Path("p.png"), pdf = folder_.Path("p.pdf");
  EXPECT_EQ(TIFFToPNG(path.c_str(), png.c_str(), 100, 100), 1);
  if (OutsideToolUsable("pngcheck")) {
    EXPECT_EQ(RunTool({"pngcheck", "-q", png}), 0);
  }
  EXPECT_EQ(TIFFToPDF(path.c_str(), pdf.c_str()), 1);
  std::vector<uint8_t> bytes = ReadWholeFile(pdf);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("    /Count 3\r\n"), std::string::npos);
  EXPECT_NE(text.find("    /Width 400\r\n    /Height 300\r\n"), std::string::npos);  // not fitted
}

TEST_F(TiffFilesTest, PageDescriptions) {
  // Pages are joined by one space, and a page without a description still adds its separator: null
  // and "B" give " B". The result is null only when no page has a description.
  struct Case {
    std::vector<const char*> texts;
    const char* joined;  // null: no text
  } cases[] = {
      {{"A", "B"}, "A B"},
      {{nullptr, "B"}, " B"},
      {{"A", nullptr}, "A "},
      {{nullptr, nullptr}, nullptr},
      {{"Seite eins"}, "Seite eins"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = ReadWholeFile(MakeTiff("d.tif", c.texts));
    char* text = TIFFGetDescriptions(data.data(), int32_t(data.size()));
    if (c.joined) {
      ASSERT_NE(text, nullptr) << c.joined;
      EXPECT_STREQ(text, c.joined);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    free(text);
  }
  // The signature of an SFF document, so input that is not TIFF gives null as well.
  const uint8_t sff[] = {'S', 'f', 'f', 'f', 1, 0};
  EXPECT_EQ(TIFFGetDescriptions(sff, sizeof sff), nullptr);
  EXPECT_EQ(TIFFGetDescriptions(nullptr, 0), nullptr);
}

}  // namespace
