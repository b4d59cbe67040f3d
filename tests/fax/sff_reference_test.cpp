// The SFF codec against plain reference models built only from the code tables: a
// decoder that reads one bit at a time and looks codes up by length, and an encoder
// that walks pixels one by one. The fast table decoder and the word-wise run finder
// must give the same pixels, reports and bytes on the ITU charts and on random, damaged
// and oversized lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "fax/sff.h"
#include "tests/fax/support/fax_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The pixels and the report text of one line as the reference decoder sees them: bits
// gathered one at a time, a code of n >= 2 bits looked up with its length, 13 bits
// without a match reported.
struct RefLine {
  std::vector<uint32_t> row;
  std::string report;
};

RefLine ReferenceDecode(const Bytes& bytes, int width) {
  RefLine out{std::vector<uint32_t>(width, BmpWhite), ""};
  uint32_t code = 0;
  int length = 0, colour = 0;
  int64_t x = 0;
  for (int index = 0; index < int(bytes.size()) * 8; ++index) {
    code |= uint32_t(SFFGetBit(bytes.data(), index)) << length;
    ++length;
    if (length < 2) continue;
    int run = SFFLookupCode(code, colour, length);
    if (run < 0) {
      if (length == 13) {
        for (int i = 0; i < 13; ++i) out.report += ((code >> i) & 1) ? '1' : '0';
        out.report += ", pixel=" + std::to_string(colour) + ", unknown code, break\n";
        break;
      }
      continue;
    }
    if (run == SFFEndOfLineRun) break;
    if (colour == 1)
      for (int64_t i = x; i < x + run && i < width; ++i) out.row[i] = BmpBlack;
    x += run;
    if (run < 64) colour ^= 1;
    code = 0;
    length = 0;
  }
  return out;
}

// Appends the bits of one code, first transmitted bit first.
void PutBits(Bytes& out, int& bit, uint32_t code, int length) {
  for (int i = 0; i < length; ++i, ++bit) {
    if (bit / 8 >= int(out.size())) out.push_back(0);
    if ((code >> i) & 1) out[bit / 8] |= uint8_t(1 << (bit % 8));
  }
}

// The code of exactly this run (a terminating or make-up entry) for the colour.
const SFFCode& CodeOf(int colour, int run) {
  for (const SFFCode& c : SFFCodeTable[colour])
    if (c.run == run) return c;
  abort();
}

// Pixel-by-pixel reference encoder of one 1728-pixel row.
Bytes ReferenceEncode(const uint32_t* px, int count) {
  auto black = [&](int x) { return x < count && (px[x] & 0xFFFFFFu) == 0; };
  Bytes out;
  int bit = 0, x = 0, colour = 0;
  if (!black(0)) {
    while (x < SFFRowPixels && !black(x)) ++x;
    if (x == SFFRowPixels) return out;
  }
  int start = 0;
  for (;;) {
    int run = x - start;
    while (run >= 64) {
      int makeUp = std::min(run / 64 * 64, 2560);
      const SFFCode& c = CodeOf(colour, makeUp);
      PutBits(out, bit, c.code, c.length);
      run -= makeUp;
    }
    const SFFCode& c = CodeOf(colour, run);
    PutBits(out, bit, c.code, c.length);
    if (x == SFFRowPixels) break;
    colour ^= 1;
    start = x;
    while (x < SFFRowPixels && black(x) == (colour == 1)) ++x;
  }
  return out;
}

// One page holding one coded line per row (fine resolution) or per row pair.
Bytes Document(const std::vector<Bytes>& lines, int verticalRes, int lineLength) {
  Bytes d = {'S', 'f', 'f', 'f', 1, 0, 0, 0, 1, 0, 60, 0};
  d.resize(60, 0);
  Bytes header = {254, 16, uint8_t(verticalRes), 0, 0, 0, uint8_t(lineLength), uint8_t(lineLength >> 8)};
  header.resize(18, 0);
  d.insert(d.end(), header.begin(), header.end());
  for (const Bytes& line : lines) {
    if (line.empty()) {
      d.push_back(217);  // one white line
      continue;
    }
    if (line.size() <= 216) {
      d.push_back(uint8_t(line.size()));
    } else {
      d.insert(d.end(), {0, uint8_t(line.size()), uint8_t(line.size() >> 8)});
    }
    d.insert(d.end(), line.begin(), line.end());
  }
  return d;
}

// Decodes the document with SFFRead and compares each row with the reference, and the
// standard output with the reference reports (once per pass over the lines).
void ExpectSameAsReference(const std::vector<Bytes>& lines, int verticalRes, int lineLength) {
  const int width = (std::max(lineLength, 1728) + 7) & ~7;
  Bytes doc = Document(lines, verticalRes, lineLength);
  testing::internal::CaptureStdout();
  Bmp* pages = nullptr;
  int count = SFFRead(&pages, doc.data(), uint32_t(doc.size()));
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(count, 1);
  const Bmp& page = pages[0];
  ASSERT_EQ(page.width, width);
  const int step = verticalRes == 0 ? 2 : 1;
  std::string reports;
  long wrongRows = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    RefLine ref = ReferenceDecode(lines[i], width);
    reports += ref.report;
    for (int k = 0; k < step; ++k) {
      int y = int(i) * step + k;
      if (y >= page.height) continue;
      if (!std::equal(ref.row.begin(), ref.row.end(), BmpRow(&page, y))) ++wrongRows;
    }
  }
  std::vector<uint32_t> white(width, BmpWhite);
  for (int y = int(lines.size()) * step; y < page.height; ++y)
    if (!std::equal(white.begin(), white.end(), BmpRow(&page, y))) ++wrongRows;
  EXPECT_EQ(wrongRows, 0);
  EXPECT_EQ(printed, reports + reports);
  BmpFree(&pages[0]);
  free(pages);
}

std::vector<Bmp*> Charts() {
  std::vector<Bmp*> charts;
  for (int n = 1; n <= 8; ++n)
    if (Bmp* page = ReadPbm(ItuChartPath(n))) charts.push_back(page);
  return charts;
}

TEST(SffReference, ChartsDecodeAndEncodeAsTheReference) {
  std::vector<Bmp*> charts = Charts();
  ASSERT_EQ(charts.size(), 8u) << "ITU charts in " << ItuChartFolder();
  for (Bmp* chart : charts) {
    std::vector<Bytes> lines;
    long wrongRows = 0;
    for (int y = 0; y < chart->height; ++y) {
      uint8_t buf[1728 + 4];
      int n = SFFEncodeRow(BmpRow(chart, y), chart->width, buf, int(sizeof buf));
      Bytes coded(buf, buf + std::max(n, 0));
      if (coded != ReferenceEncode(BmpRow(chart, y), chart->width)) ++wrongRows;
      lines.push_back(coded);
    }
    EXPECT_EQ(wrongRows, 0);
    ExpectSameAsReference(lines, 1, 1728);
    BmpDelete(chart);
  }
}

TEST(SffReference, RandomRowsEncodeAsTheReference) {
  std::mt19937 rng(7);
  const uint32_t colours[] = {BmpWhite, BmpBlack, 0x00000000u, 0x12000000u, 0xFF010000u, 0xFF000001u, 0xFFF8F8F8u};
  long wrongRows = 0;
  for (int i = 0; i < 3000; ++i) {
    // Widths around the coded width, run lengths from single pixels to whole rows.
    int count = std::uniform_int_distribution<int>(0, 2000)(rng);
    int meanRun = 1 << std::uniform_int_distribution<int>(0, 11)(rng);
    std::vector<uint32_t> row(std::max(count, 1));
    bool black = rng() & 1;
    for (int x = 0; x < count;) {
      int run = std::uniform_int_distribution<int>(1, 2 * meanRun)(rng);
      for (int k = 0; k < run && x < count; ++k, ++x)
        row[x] = black ? colours[1 + rng() % 3] : colours[(rng() % 2) ? 0 : 4 + rng() % 3];
      black = !black;
    }
    uint8_t buf[1728 + 4];
    int n = SFFEncodeRow(row.data(), count, buf, int(sizeof buf));
    if (Bytes(buf, buf + std::max(n, 0)) != ReferenceEncode(row.data(), count)) ++wrongRows;
  }
  EXPECT_EQ(wrongRows, 0);
}

TEST(SffReference, RandomAndDamagedLinesDecodeAsTheReference) {
  std::mt19937 rng(11);
  auto randomBytes = [&rng](int n) {
    Bytes b(n);
    for (uint8_t& v : b) v = uint8_t(rng());
    return b;
  };
  struct Case {
    const char* name;
    int verticalRes;
    int lineLength;
  };
  const Case cases[] = {{"fine", 1, 1728}, {"standard", 0, 1728}, {"wide", 1, 2432}, {"narrow", 1, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> lines;
    for (int i = 0; i < 400; ++i) {
      switch (i % 5) {
        case 0:  // noise: unknown codes, cut codes, end-of-line codes
          lines.push_back(randomBytes(1 + int(rng() % 40)));
          break;
        case 1: {  // a valid row with its last byte cut or its tail replaced by noise
          std::vector<uint32_t> row(1728, BmpWhite);
          for (int x = int(rng() % 200); x < 1728; x += 1 + int(rng() % 60)) row[x] = BmpBlack;
          Bytes coded = ReferenceEncode(row.data(), 1728);
          coded.resize(coded.size() - 1 - rng() % std::min<size_t>(coded.size(), 8));
          Bytes tail = randomBytes(int(rng() % 4));
          coded.insert(coded.end(), tail.begin(), tail.end());
          if (coded.empty()) coded.push_back(0x35);
          lines.push_back(coded);
          break;
        }
        case 2: {  // make-up codes past the page width: 2560 runs of either colour
          Bytes b;
          int bit = 0;
          for (int k = 0; k < 4; ++k) {
            int colour = k % 2;
            PutBits(b, bit, CodeOf(colour, 2560).code, CodeOf(colour, 2560).length);
            PutBits(b, bit, CodeOf(colour, 7).code, CodeOf(colour, 7).length);
          }
          lines.push_back(b);
          break;
        }
        case 3: {  // a long line (three-byte record) of short runs
          std::vector<uint32_t> row(1728, BmpWhite);
          for (int x = 0; x < 1728; x += 2) row[x] = BmpBlack;
          Bytes coded = ReferenceEncode(row.data(), 1728);
          Bytes more = randomBytes(int(rng() % 3));
          coded.insert(coded.end(), more.begin(), more.end());
          lines.push_back(coded);
          break;
        }
        default:  // white end-of-line code in the middle of a row
          lines.push_back({0x5C, 0x00, 0x08, 0xFF, 0xFF});
      }
    }
    ExpectSameAsReference(lines, c.verticalRes, c.lineLength);
  }
}

}  // namespace
