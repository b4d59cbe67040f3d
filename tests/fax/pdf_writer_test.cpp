// PDF writer: the file text compared byte for byte with the fixed lines, the packed
// samples of each colour class, the creation date in several time zones, and the
// refusals (no pages, a folder that does not exist, a disk that is full).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

#include <regex>
#include <string>
#include <vector>

#include "fax/pdf_writer.h"
#include "platform/clock.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/fax_test_support.h"

namespace {

// 2024-02-29 13:37:05 UTC.
constexpr int64_t kFixedTime = 1709213825;

// Pins what the creation date depends on, the time zone and the platform clock. Both belong to the
// whole process, so TearDown must put them back or they would leak into later tests. googletest
// builds a new fixture, with its own folder_, for each test.
class PdfWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    // The value is copied because a later setenv may overwrite the storage that getenv points to.
    // hadTz_ keeps an unset TZ apart from one that was set but empty.
    if (tz) savedTz_ = tz, hadTz_ = true;
    // POSIX zone strings count hours west of UTC as positive, so XST-1 lies one hour east: the
    // fixed 13:37:05 UTC becomes 14:37:05+01'00'.
    SetZone("XST-1");
    PlatformUseVirtualClock(kFixedTime, 0);
  }
  void TearDown() override {
    PlatformUseRealClock();
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  static void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    // setenv alone does not change the zone that the C library has already loaded; tzset reads TZ
    // again.
    tzset();
  }
  static std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
  }
  TestFolder folder_;
  std::string savedTz_;
  bool hadTz_ = false;
};

// A page with a black frame and a diagonal, the rest white.
Bmp* FramedPage(int width, int height) {
  Bmp* page = BmpNew(width, height, BmpWhite);
  for (int x = 0; x < width; ++x) BmpSetPixel(page, x, 0, BmpBlack), BmpSetPixel(page, x, height - 1, BmpBlack);
  for (int y = 0; y < height; ++y) BmpSetPixel(page, 0, y, BmpBlack), BmpSetPixel(page, width - 1, y, BmpBlack);
  for (int y = 0; y < height; ++y) BmpSetPixel(page, y * width / height, y, BmpBlack);
  return page;
}

// The decompressed samples of one image of PDFPageImage.
std::vector<uint8_t> Unpack(const uint8_t* data, uint32_t size, size_t expected) {
  // The spare bytes let a stream that inflates to slightly more than expected come back with its
  // real size, which the callers compare, instead of ending in a zlib error.
  std::vector<uint8_t> out(expected + 16);
  uLongf outSize = out.size();
  EXPECT_EQ(uncompress(out.data(), &outSize, data, size), Z_OK);
  out.resize(outSize);
  return out;
}

TEST_F(PdfWriterTest, OnePageFileMatchesTheFixedTextByteForByte) {
  Bmp* page = FramedPage(1728, 2338);
  std::string path = folder_.Path("one.pdf");
  ASSERT_EQ(PDFWriteFile(path.c_str(), page, 1), 1);

  // The stream comes from PDFPageImage for the same page, so this test fixes the file around the
  // image, not its samples.
  uint8_t* image = nullptr;
  int cls = -1;
  uint32_t imageSize = PDFPageImage(&image, page, &cls);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(cls, 0);
  std::string imageBytes(reinterpret_cast<char*>(image), imageSize);
  free(image);

  // /Length 49 counts the drawing line from q to Q, without the CR LF before endstream.
  std::string expected =
      "%PDF-1.2\r\n"
      "%\xE4\xF6\xFC\xC4\xD6\xDC\xDF\r\n"
      "1 0 obj\r\n"
      " << /Producer (ORVA Dialog Manager 3.0.20.26)\r\n"
      "    /CreationDate (D:20240229143705+01'00')\r\n"
      " >>\r\n"
      "endobj\r\n"
      "2 0 obj\r\n"
      " << /Type /Catalog\r\n"
      "    /Pages 3 0 R\r\n"
      " >>\r\n"
      "endobj\r\n"
      "3 0 obj\r\n"
      " << /Type /Pages\r\n"
      "    /Resources << /Procset [/PDF /Text /ImageB /ImageC /ImageI] >>\r\n"
      "    /Count 1\r\n"
      "    /Kids [\r\n"
      "     4 0 R\r\n"
      "      ]\r\n"
      " >>\r\n"
      "endobj\r\n"
      "4 0 obj\r\n"
      " << /Type /Page\r\n"
      "    /Parent 3 0 R\r\n"
      "    /Resources << /XObject << /Im0 6 0 R >> >>\r\n"
      "    /MediaBox [0 0 595.3 841.9]\r\n"
      "    /Contents 5 0 R\r\n"
      " >>\r\n"
      "endobj\r\n"
      "5 0 obj\r\n"
      " <<\r\n"
      "    /Length 49\r\n"
      " >>\r\n"
      "stream\r\n"
      "q 1 0 0 1 0 0 cm 595.3 0 0 841.9 0 0 cm /Im0 Do Q\r\n"
      "endstream\r\n"
      "endobj\r\n"
      "6 0 obj\r\n"
      " << /Type /XObject\r\n"
      "    /Subtype /Image\r\n"
      "    /Width 1728\r\n"
      "    /Height 2338\r\n"
      "    /ColorSpace /DeviceGray\r\n"
      "    /BitsPerComponent 1\r\n"
      "    /Filter /FlateDecode\r\n"
      "    /Length " + std::to_string(imageSize) + "\r\n"
      " >>\r\n"
      "stream\r\n" + imageBytes + "\r\nendstream\r\n"
      "endobj\r\n";
  // Each object's offset is where its "N 0 obj" line starts in the text above.
  std::string xref = "xref\r\n0 7\r\n0000000000 65535 f\r\n";
  // The CR LF in the search stops a match inside a longer number, and the added 2 steps over it.
  // Object 1 follows two lines of 10 bytes, so its entry starts with 0000000020. The headings all
  // stand before the image data, so compressed bytes cannot match first.
  for (int object = 1; object <= 6; ++object) {
    std::string head = std::to_string(object) + " 0 obj\r\n";
    size_t at = expected.find("\r\n" + head);
    at = object == 1 ? expected.find(head) : at + 2;
    char entry[32];
    snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", at);
    xref += entry;
  }
  // Taken before the table is appended, since startxref must give the offset of the word xref
  // itself.
  size_t xrefAt = expected.size();
  expected += xref;
  expected += "trailer\r\n << /Size 7\r\n    /Info 1 0 R\r\n    /Root 2 0 R\r\n >>\r\nstartxref\r\n" +
              std::to_string(xrefAt) + "\r\n%%EOF\r\n";
  EXPECT_EQ(ReadText(path), expected);
  BmpDelete(page);
}

// Objects are grouped by kind after the three fixed ones. With n pages, counted from 0, page i is
// object 4 + i, its content 4 + n + i and its image 4 + 2n + i. Eleven pages put /Im10 at 4 + 22 +
// 10 = 36 and make the table size 37.
TEST_F(PdfWriterTest, SeveralPagesNumberTheirObjectsByKind) {
  Bmp pages[11];
  for (Bmp& p : pages) BmpInit(&p, 40, 30, BmpWhite);
  std::string two = folder_.Path("two.pdf"), eleven = folder_.Path("eleven.pdf");
  ASSERT_EQ(PDFWriteFile(two.c_str(), pages, 2), 1);
  ASSERT_EQ(PDFWriteFile(eleven.c_str(), pages, 11), 1);
  std::string text = ReadText(two);
  for (const char* line : {"    /PageLayout /OneColumn\r\n", "    /PageMode /UseThumbs\r\n",
                           "    /Count 2\r\n    /Kids [\r\n     4 0 R\r\n     5 0 R\r\n      ]\r\n",
                           "/Im0 8 0 R >> >>\r\n", "/Im1 9 0 R >> >>\r\n", "    /Contents 6 0 R\r\n",
                           "    /Contents 7 0 R\r\n", "xref\r\n0 10\r\n", " << /Size 10\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  text = ReadText(eleven);
  EXPECT_NE(text.find("    /Length 50\r\n >>\r\nstream\r\nq 1 0 0 1 0 0 cm 595.3 0 0 841.9 0 0 cm /Im10 Do Q\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("/Im10 36 0 R"), std::string::npos);
  // Every cross-reference entry is 20 bytes and names an object's first line.
  size_t at = text.find("xref\r\n0 37\r\n");
  ASSERT_NE(at, std::string::npos);
  std::string entries = text.substr(at + 12, 37 * 20);
  EXPECT_EQ(entries.substr(0, 20), "0000000000 65535 f\r\n");
  for (int object = 1; object < 37; ++object) {
    std::string entry = entries.substr(object * 20, 20);
    // A mismatch ends the test here, before stoul is handed text that may hold no number and would
    // throw.
    ASSERT_TRUE(std::regex_match(entry, std::regex("[0-9]{10} 00000 n\r\n"))) << entry;
    std::string head = std::to_string(object) + " 0 obj\r\n";
    EXPECT_EQ(text.compare(std::stoul(entry.substr(0, 10)), head.size(), head), 0) << object;
  }
  for (Bmp& p : pages) BmpFree(&p);
}

TEST_F(PdfWriterTest, CreationDateCarriesTheLocalOffset) {
  // The sign in the zone string is the reverse of the printed one: XST-5:30 adds 5:30 and gives
  // 19:07:05+05'30'. A zero offset is expected with a minus sign, as -00'00'.
  struct Case {
    const char* zone;
    const char* date;
  } cases[] = {
      {"UTC0", "D:20240229133705-00'00'"},
      {"XST-5:30", "D:20240229190705+05'30'"},
      {"XST+3", "D:20240229103705-03'00'"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "D:20240229143705+01'00'"},
  };
  Bmp page;
  BmpInit(&page, 8, 8, BmpWhite);
  for (const Case& c : cases) {
    SetZone(c.zone);
    std::string path = folder_.Path("date.pdf");
    ASSERT_EQ(PDFWriteFile(path.c_str(), &page, 1), 1);
    EXPECT_NE(ReadText(path).find(std::string("    /CreationDate (") + c.date + ")\r\n"), std::string::npos)
        << c.zone;
  }
  // Summer time counts: 2024-07-01 12:00:00 UTC in Central Europe.
  PlatformUseVirtualClock(1719835200, 0);
  // The zone is still that of the last case, the one with a summer time rule, so the case order
  // matters.
  std::string path = folder_.Path("summer.pdf");
  ASSERT_EQ(PDFWriteFile(path.c_str(), &page, 1), 1);
  EXPECT_NE(ReadText(path).find("(D:20240701140000+02'00')"), std::string::npos);
  BmpFree(&page);
}

TEST(PdfPageImageTest, PacksEachColourClass) {
  // rowBytes follows from the class: class 0 packs eight pixels into a byte, so 20 pixels need 3
  // bytes; class 1 takes one byte a pixel; class 2 takes three, so 4 pixels need 12.
  struct Case {
    const char* name;
    int width, height;
    uint32_t fill, special;  // special goes to pixel (1, 0)
    int cls;
    size_t rowBytes;
  } cases[] = {
      {"bilevel, 20 wide", 20, 3, BmpWhite, BmpBlack, 0, 3},
      {"pure white", 17, 2, BmpWhite, BmpWhite, 0, 3},
      {"bilevel, near black", 20, 3, BmpWhite, 0xFF040404u, 0, 3},
      {"bilevel, near white on black", 20, 3, BmpBlack, 0xFFFBFBFBu, 0, 3},
      {"gray", 5, 2, 0xFF808080u, 0xFF101010u, 1, 5},
      {"colour", 4, 3, BmpWhite, 0xFF102030u, 2, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bmp* page = BmpNew(c.width, c.height, c.fill);
    BmpSetPixel(page, 1, 0, c.special);
    uint8_t* data = nullptr;
    int cls = -1;
    uint32_t size = PDFPageImage(&data, page, &cls);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(cls, c.cls);
    std::vector<uint8_t> samples = Unpack(data, size, c.rowBytes * c.height);
    free(data);
    ASSERT_EQ(samples.size(), c.rowBytes * c.height);
    if (c.cls == 0) {
      // White bits set, the pad bits behind the last pixel clear; colour bytes of at
      // most 4 are black.
      const bool whitePage = c.fill == BmpWhite;
      // The shift clears the pad bits: 24 - 20 = 4 leaves 0xF0, and 24 - 17 = 7 leaves 0x80.
      uint8_t last = whitePage ? static_cast<uint8_t>(0xFF << (8 * c.rowBytes - c.width)) : 0;
      for (int y = 0; y < c.height; ++y) {
        std::vector<uint8_t> row(samples.begin() + y * c.rowBytes, samples.begin() + (y + 1) * c.rowBytes);
        uint8_t first = whitePage ? 0xFF : 0x00;
        // The top bit is the leftmost pixel, so x = 1 is bit 0x40: row 0 starts with 0xBF on white
        // and 0x40 on black.
        if (y == 0 && c.special != c.fill) first ^= 0x40;
        EXPECT_EQ(row[0], first) << y;
        EXPECT_EQ(row[c.rowBytes - 1], last) << y;
      }
    } else if (c.cls == 1) {
      EXPECT_EQ(samples[0], 0x80);
      EXPECT_EQ(samples[1], 0x10);
    } else {
      // Pixel 1 starts at byte 3; the alpha byte of 0xFF102030 is not among the samples.
      EXPECT_EQ(samples[3], 0x10);  // red
      EXPECT_EQ(samples[4], 0x20);  // green
      EXPECT_EQ(samples[5], 0x30);  // blue
      EXPECT_EQ(samples[6], 0xFF);
    }
    BmpDelete(page);
  }
}

TEST(PdfPageImageTest, BilevelFaxPageHasTheFullSampleSize) {
  Bmp* page = FramedPage(1728, 2338);
  uint8_t* data = nullptr;
  int cls = -1;
  uint32_t size = PDFPageImage(&data, page, &cls);
  // 1728 pixels are 216 bytes with no pad bits, and 216 * 2338 = 505008.
  EXPECT_EQ(Unpack(data, size, 505008).size(), 505008u);
  free(data);
  BmpDelete(page);
}

TEST_F(PdfWriterTest, RefusalsAndFailures) {
  Bmp page;
  BmpInit(&page, 8, 8, BmpWhite);
  std::string path = folder_.Path("none.pdf");
  // A null page array, a count of 0 and a negative count must leave no file behind, which the stat
  // below checks.
  EXPECT_EQ(PDFWriteFile(path.c_str(), nullptr, 1), 0);
  EXPECT_EQ(PDFWriteFile(path.c_str(), &page, 0), 0);
  EXPECT_EQ(PDFWriteFile(path.c_str(), &page, -1), 0);
  struct stat info;
  EXPECT_NE(stat(path.c_str(), &info), 0);

  LogCapture log;
  std::string missing = folder_.Path("no/such/folder.pdf");
  EXPECT_EQ(PDFWriteFile(missing.c_str(), &page, 1), 0);
  EXPECT_TRUE(log.Contains("file write error: can't open <" + missing + ">"));

  // A write that fails is not reported as success, and a device is not removed.
  if (stat("/dev/full", &info) == 0) {
    EXPECT_EQ(PDFWriteFile("/dev/full", &page, 1), 0);
    EXPECT_EQ(stat("/dev/full", &info), 0);
  }
  BmpFree(&page);
}

}  // namespace
