// SFF codec: exact bytes of rows, records and headers, reading limits and clamps, the
// reader's behaviour on cut and overrunning records, and pages read as bits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "fax/page_samples.h"
#include "fax/sff.h"
#include "tests/fax/support/fax_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Owns what SFFRead hands out: the pixels of each page and the malloc'ed array itself. A count of
// 0 or -1 frees no page. Do not copy it, as both copies would free the same memory.
struct Pages {
  Bmp* array = nullptr;
  int count = 0;
  ~Pages() {
    for (int i = 0; i < count; ++i) BmpFree(&array[i]);
    free(array);
  }
};

Bytes Encode(const Bmp* pages, int count) {
  uint32_t size = 0;
  uint8_t* doc = SFFWrite(pages, count, &size);
  Bytes out(doc, doc + size);
  free(doc);
  return out;
}

// Reads four bytes, lowest first. The top byte is widened to uint32_t before the shift, because a
// byte of 128 or more shifted by 24 would not fit in an int.
uint32_t LE32(const Bytes& d, size_t at) { return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24; }

// A document header (first page at 60) followed by one page header and the records.
Bytes Document(const Bytes& records, int verticalRes = 1, int lineLength = 1728) {
  // Byte 4 is the version, bytes 8 and 9 the page count and bytes 10 and 11 the offset of the
  // first page header, low byte first. With that header at 60, its byte n is document byte 60 + n,
  // and the records start at 78.
  Bytes d = {'S', 'f', 'f', 'f', 1, 0, 0, 0, 1, 0, 60, 0};
  d.resize(60, 0);
  // 254 marks a page header and 16 is the number of bytes that follow. Line length 1728 is 0x06C0,
  // stored as C0 06. The line count and the page offsets stay zero, so the reader has to manage
  // without them.
  Bytes header = {254, 16, uint8_t(verticalRes), 0, 0, 0, uint8_t(lineLength), uint8_t(lineLength >> 8)};
  header.resize(18, 0);
  d.insert(d.end(), header.begin(), header.end());
  d.insert(d.end(), records.begin(), records.end());
  return d;
}

// A row whose first `pairs` pixel pairs are black-white, the rest white.
std::vector<uint32_t> PairRow(int pairs) {
  std::vector<uint32_t> row(1728, BmpWhite);
  // Black goes on the even pixels, so pairs may be at most 864. PairRow(2) is black, white, black
  // and then white to the end.
  for (int i = 0; i < pairs; ++i) row[2 * i] = BmpBlack;
  return row;
}

}  // namespace

TEST(SffCodes, TablesArePrefixFreeAndLookedUpByLength) {
  for (int colour = 0; colour < 2; ++colour)
    for (const SFFCode& a : SFFCodeTable[colour]) {
      EXPECT_EQ(SFFLookupCode(a.code, colour, a.length), a.run);
      // The code with a zero bit added must not be found, as a code of that form would have this
      // one as its prefix.
      EXPECT_EQ(SFFLookupCode(a.code, colour, a.length + 1), -1);
      for (const SFFCode& b : SFFCodeTable[colour])
        if (&a != &b && a.length <= b.length) {
          // Codes are kept with their first bit lowest, so the low a.length bits of b are the bits
          // that b starts with. For a 4-bit code the mask is 0xF. Pairs of equal length are
          // compared too, which also rules out duplicates.
          EXPECT_NE(a.code, b.code & ((1u << a.length) - 1)) << a.run << " prefixes " << b.run;
        }
    }
  // Bits are numbered from the lowest bit of a byte: in 0x02, bit 1 is set and bit 0 is not.
  EXPECT_EQ(SFFGetBit((const uint8_t*)"\x02", 1), 1);
  EXPECT_EQ(SFFGetBit((const uint8_t*)"\x02", 0), 0);
}

// Each row starts with a white run, so a row that begins black opens with the code for white 0.
// The all-black row takes 8 + 13 + 10 = 31 bits, padded to 4 bytes. The row with its last pixel
// black takes 6 + 8 + 3 = 17 bits, so its third byte, 0x00, holds just the last bit of the black 1
// code. A wholly white row gives no bytes, and a pixel is black when its colour bits are zero,
// whatever its alpha.
TEST(SffEncode, ExactRowBytes) {
  struct Case {
    const char* name;
    std::vector<uint32_t> row;
    Bytes want;
  } cases[] = {
      // white 0, black make-up 1728, black 0
      {"all black", std::vector<uint32_t>(1728, 0x00000000), {0xAC, 0xC0, 0x14, 0x76}},
      // alpha does not matter; white 1727 = make-up 1664 + 63, then black 1
      {"last pixel black", [] { std::vector<uint32_t> r(1728, BmpWhite); r[1727] = 0x12000000; return r; }(),
       {0x06, 0x8B, 0x00}},
      {"all white", std::vector<uint32_t>(1728, BmpWhite), {}},
      {"near white is white", std::vector<uint32_t>(1728, 0xFF000001), {}},
  };
  for (const Case& c : cases) {
    uint8_t out[1728];
    int n = SFFEncodeRow(c.row.data(), 1728, out, sizeof out);
    EXPECT_EQ(Bytes(out, out + n), c.want) << c.name;
  }
}

TEST(SffEncode, RowBufferChecks) {
  std::vector<uint32_t> black(1728, BmpBlack);
  uint8_t out[8];
  memset(out, 0xEE, sizeof out);
  // A buffer that is one byte too small is refused before its first byte is touched.
  EXPECT_EQ(SFFEncodeRow(black.data(), 1728, out, 3), -1);  // needs 4 bytes
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(SFFEncodeRow(black.data(), 1728, out, 4), 4);
  EXPECT_EQ(SFFEncodeRow(black.data(), 1728, nullptr, 0), -1);
  EXPECT_EQ(SFFEncodeRow(black.data(), 0, out, 0), 0);  // no pixels: all white
  // Pixels beyond count are white: white 0, black 64 + 36, white 1600 + 28 (46 bits).
  EXPECT_EQ(SFFEncodeRow(black.data(), 100, out, 8), 6);
}

TEST(SffWrite, WhiteRunsAndRecordForms) {
  // Find rows that code to exactly 216 and 217 bytes.
  int pairs216 = -1, pairs217 = -1;
  uint8_t out[1728];
  // Each further pair adds a white 1 and a black 1, 6 + 3 = 9 bits. 190 pairs come to 1725 bits,
  // which is 216 bytes, and 191 pairs to 1734 bits, which is 217 bytes.
  for (int pairs = 150; pairs < 864 && (pairs216 < 0 || pairs217 < 0); ++pairs) {
    int n = SFFEncodeRow(PairRow(pairs).data(), 1728, out, sizeof out);
    if (n == 216) pairs216 = pairs;
    if (n == 217) pairs217 = pairs;
  }
  ASSERT_GE(pairs216, 0);
  ASSERT_GE(pairs217, 0);
  // A record byte of 216 + n stands for n white rows, with n from 1 to 37. So 37 rows give 253,
  // and 38 rows give 253 followed by 217.
  struct Case {
    const char* name;
    int whiteRows;
    int pairs;
    Bytes whiteRecords;  // what comes before the row's own record
  } cases[] = {
      {"37 white rows", 37, 1, {253}},
      {"38 white rows", 38, 1, {253, 217}},
      {"74 white rows", 74, 1, {253, 253}},
      {"one white row", 1, 1, {217}},
      {"216-byte row", 0, pairs216, {}},
      {"217-byte row", 0, pairs217, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bmp page;
    ASSERT_EQ(BmpInit(&page, 1728, c.whiteRows + 1 + 5, BmpWhite), 1);  // 5 white rows at the end
    std::vector<uint32_t> row = PairRow(c.pairs);
    memcpy(BmpRow(&page, c.whiteRows), row.data(), 1728 * 4);
    // In the result the records start at 78, behind the 60-byte document header and the 18-byte
    // page header, and stop 18 bytes before the end, where the end header begins.
    Bytes doc = Encode(&page, 1);
    BmpFree(&page);
    int n = SFFEncodeRow(row.data(), 1728, out, sizeof out);
    Bytes want = c.whiteRecords;
    // Byte values from 217 up have other meanings, so a single length byte reaches 216 at most. A
    // longer row takes a zero byte and then its length in two bytes, low byte first: 217 becomes
    // 0, 217, 0.
    if (n <= 216) {
      want.push_back(uint8_t(n));
    } else {
      want.insert(want.end(), {0, uint8_t(n), uint8_t(n >> 8)});
    }
    want.insert(want.end(), out, out + n);
    // The trailing white rows are not written.
    EXPECT_EQ(Bytes(doc.begin() + 78, doc.end() - 18), want);
  }
}

TEST(SffWrite, DocumentLayoutOfTwoPages) {
  Bmp pages[2];
  ASSERT_EQ(BmpInit(&pages[0], 1728, 10, BmpBlack), 1);
  ASSERT_EQ(BmpInit(&pages[1], 1728, 3, BmpWhite), 1);
  Bytes doc = Encode(pages, 2);
  BmpFree(&pages[0]);
  BmpFree(&pages[1]);
  ASSERT_GE(doc.size(), 60u + 18 + 18 + 18);
  EXPECT_EQ(Bytes(doc.begin(), doc.begin() + 20), (Bytes{'S', 'f', 'f', 'f', 1, 0, 0, 0, 2, 0, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The text fills bytes 20 to 59 exactly, with no terminating zero before the first page header
  // at 60.
  EXPECT_EQ(std::string(doc.begin() + 20, doc.begin() + 60), " created by ORVADM, KORRIDAN WORKS GmbH ");
  // First page: 10 black rows of 5 bytes each (record 4 + 4 bytes).
  const size_t second = 60 + 18 + 10 * 5, end = second + 18;
  // Here second is 128 and end is 146. Bytes 6 and 7 of a page header hold the line length, bytes
  // 8 and 9 the line count.
  EXPECT_EQ(Bytes(doc.begin() + 60, doc.begin() + 70), (Bytes{254, 16, 1, 0, 0, 0, 0xC0, 0x06, 10, 0}));
  EXPECT_EQ(LE32(doc, 60 + 10), 1u);
  // Bytes 14 to 17 hold the offset of the next header: the first page points to 128 and the second
  // to 146, where the end header starts.
  EXPECT_EQ(LE32(doc, 60 + 14), second);
  EXPECT_EQ(Bytes(doc.begin() + 78, doc.begin() + 83), (Bytes{4, 0xAC, 0xC0, 0x14, 0x76}));
  EXPECT_EQ(doc[second + 8], 3);  // all-white page: a header and no records
  EXPECT_EQ(LE32(doc, second + 10), 0u);
  EXPECT_EQ(LE32(doc, second + 14), end);
  EXPECT_EQ(Bytes(doc.begin() + end, doc.end()),
            (Bytes{0xFE, 0, 1, 0, 0, 0, 0xC0, 0x06, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(SFFWrite(nullptr, 1, nullptr), nullptr);
}

TEST(SffWrite, EncodePageAndEndHeader) {
  uint32_t size = 0;
  uint8_t* end = SFFEncodePage(nullptr, &size);
  ASSERT_TRUE(end);
  // The last eight bytes, the two offsets, are zero in what SFFEncodePage returns. In a document
  // from SFFWrite they are filled in, as that depends on where the page lies.
  EXPECT_EQ(Bytes(end, end + size), (Bytes{0xFE, 0, 1, 0, 0, 0, 0xC0, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  free(end);
  Bmp page;
  // The pixels beyond 1728 are dropped, so the record is the same as for a black row of 1728.
  ASSERT_EQ(BmpInit(&page, 3000, 1, BmpBlack), 1);  // cut at 1728
  uint8_t* one = SFFEncodePage(&page, &size);
  BmpFree(&page);
  ASSERT_TRUE(one);
  EXPECT_EQ(Bytes(one, one + size),
            (Bytes{254, 16, 1, 0, 0, 0, 0xC0, 0x06, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0xAC, 0xC0, 0x14, 0x76}));
  free(one);
}

TEST(SffRead, RoundTripOfRandomPages) {
  // The fixed seed gives the same pages in each run.
  std::mt19937 rng(3);
  Bmp pages[3];
  const int heights[3] = {2300, 2400, 100};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(BmpInit(&pages[i], 1728, heights[i], BmpWhite), 1);
    for (int y = 0; y < heights[i]; ++y) {
      uint32_t* row = BmpRow(&pages[i], y);
      int x = 0, colour = int(rng() % 2);
      while (x < 1728) {
        // Every third row draws runs of up to 2999 pixels, which need make-up codes; the others
        // stay below 40 and give many short codes. A run of 0 just flips the colour, so the runs
        // on both sides of it join.
        int run = int(rng() % (y % 3 == 0 ? 3000 : 40));
        for (int k = 0; k < run && x < 1728; ++k, ++x) row[x] = colour ? BmpBlack : BmpWhite;
        colour ^= 1;
      }
    }
  }
  Bytes doc = Encode(pages, 3);
  Pages got;
  got.count = SFFRead(&got.array, doc.data(), uint32_t(doc.size()));
  ASSERT_EQ(got.count, 3);
  const int wantHeights[3] = {2300, 2400, 2292};  // the short page is raised to 2292 rows
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got.array[i].width, 1728);
    EXPECT_EQ(got.array[i].height, wantHeights[i]);
    EXPECT_EQ(got.array[i].colorClass, 0);
    // The third page is compared over 2292 rows though its original has 100, so the rows that the
    // reader added must count as white.
    EXPECT_EQ(CountColourDifferences(&pages[i], &got.array[i], 1728, wantHeights[i]), 0) << i;
    BmpFree(&pages[i]);
  }
}

TEST(SffRead, PagesReadInTurnIntoOneRaster) {
  // Pages of falling and rising height read one after the other into the same raster: a
  // smaller page keeps the block it finds, a larger one gets its own; every page is right.
  const int heights[3] = {2400, 2300, 2450};
  Bmp pages[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(BmpInit(&pages[i], 1728, heights[i], BmpWhite), 1);
    // One black pixel in every seventh row, in a column that depends on the row and the page, so a
    // page read in the wrong place or left over from the one before shows up.
    for (int y = i; y < heights[i]; y += 7) BmpSetPixel(&pages[i], (y * 13 + i) % 1728, y, BmpBlack);
    BmpSetPixel(&pages[i], 5, heights[i] - 1, BmpBlack);  // so that no bottom row is left out
  }
  Bytes doc = Encode(pages, 3);
  SFFPageReader reader;
  ASSERT_EQ(SFFPagesOpen(&reader, doc.data(), uint32_t(doc.size())), 3);
  // Starts out empty, so the first read takes the block. It has to be kept between the reads for
  // the block to be reused.
  Bmp page = {};
  uint32_t* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(SFFPagesRead(&reader, &page), 1);
    EXPECT_EQ(page.width, 1728);
    EXPECT_EQ(page.height, heights[i]);
    EXPECT_EQ(CountColourDifferences(&pages[i], &page, 1728, heights[i]), 0);
    if (i == 0) first = page.pixels;
    // Page 1 with 2300 rows fits in the block of 2400 rows and must stay there. For page 2 the
    // address is not checked, since an allocator may hand out the same one again.
    if (i == 1) {
      EXPECT_EQ(page.pixels, first);
    }
  }
  BmpFree(&page);
  for (Bmp& p : pages) BmpFree(&p);
}

TEST(SffRead, HeaderChecks) {
  Bytes good = Document({});
  // -1 means that the document header is refused, 0 that the document holds no page to read. The
  // damaged page headers are followed by 217, one white line, so that they fail by the changed
  // field and not for want of records. Line length 2433 is one more than the 2432 read in a later
  // test.
  struct Case {
    const char* name;
    Bytes doc;
    int want;
  } cases[] = {
      {"19 bytes", Bytes(good.begin(), good.begin() + 19), -1},
      {"version 2", [&] { Bytes d = good; d[4] = 2; return d; }(), -1},
      {"identifier", [&] { Bytes d = good; d[0] = 's'; return d; }(), -1},
      {"first page beyond the data", [&] { Bytes d = good; d[10] = 0xFF; d[11] = 0xFF; return d; }(), 0},
      {"18 bytes from the first page", Bytes(good.begin(), good.begin() + 78), 0},
      {"page with no records", good, 0},  // r becomes 0 behind the header
      {"header length 0", [&] { Bytes d = Document({217}); d[61] = 0; return d; }(), 0},
      {"resolution 255", [&] { Bytes d = Document({217}); d[62] = 255; return d; }(), 0},
      {"coding 1", [&] { Bytes d = Document({217}); d[64] = 1; return d; }(), 0},
      {"line length 2433", Document({217}, 1, 2433), 0},
  };
  for (const Case& c : cases) {
    // Set to a value that is not null, so that the check below proves the call cleared it even
    // where it failed.
    Bmp* pages = reinterpret_cast<Bmp*>(1);
    EXPECT_EQ(SFFRead(&pages, c.doc.data(), uint32_t(c.doc.size())), c.want) << c.name;
    EXPECT_EQ(pages, nullptr) << c.name;
  }
  Bmp* pages = nullptr;
  EXPECT_EQ(SFFRead(nullptr, good.data(), 100), -1);
  EXPECT_EQ(SFFRead(&pages, nullptr, 100), -1);
}

TEST(SffRead, HowTheDocumentEnds) {
  Bmp pages[2];
  for (Bmp& p : pages) ASSERT_EQ(BmpInit(&p, 1728, 2300, BmpWhite), 1);
  // Gives the second page a record. As a bare header with the end header cut off, it would have
  // nothing behind it, and such a page is not counted (see HeaderChecks).
  BmpSetPixel(&pages[1], 3, 3, BmpBlack);
  const Bytes doc = Encode(pages, 2);  // ends with the 18-byte end-of-document header
  for (Bmp& p : pages) BmpFree(&p);
  // Drops bytes from the end. Of the 18-byte end header, cut(16) leaves 254 and 0, which is enough
  // to recognise it, while cut(17) leaves the lone 254.
  auto cut = [&](size_t dropped) { return Bytes(doc.begin(), doc.end() - long(dropped)); };
  struct Case {
    const char* name;
    Bytes doc;
    int ending;
  } cases[] = {
      {"as written", doc, SFFEndOfDocument},
      {"end header cut to its first two bytes", cut(16), SFFEndOfDocument},
      {"end header cut to one byte", cut(17), SFFEndCut},
      {"no end header", cut(18), SFFEndNoEndHeader},
  };
  for (const Case& c : cases) {
    SFFPageReader reader;
    // Both pages are found in each case; what is missing at the end shows in reader.ending alone.
    EXPECT_EQ(SFFPagesOpen(&reader, c.doc.data(), uint32_t(c.doc.size())), 2) << c.name;
    EXPECT_EQ(reader.ending, c.ending) << c.name;
  }
}

TEST(SffRead, PageSizesFromLinesAndResolution) {
  // Records of n white lines: 253 repeated, then the rest.
  auto whiteLines = [](int n) {
    Bytes r;
    // 1000 lines become 27 records of 253, which is 999 lines, and one record of 217.
    for (; n >= 37; n -= 37) r.push_back(253);
    if (n) r.push_back(uint8_t(216 + n));
    return r;
  };
  // Standard resolution doubles the lines. The height is then held between 2292 and 2452 for a
  // width of 1728: 1000 lines give 2000 rows, raised to 2292, and 1300 give 2600, cut to 2452.
  // Line lengths below 1728 are widened to it, others rounded up to whole bytes: 2001 becomes
  // 2008. The minimum height grows with the width: 2048 * 2292 / 1728 is 2716, rounded down.
  struct Case {
    const char* name;
    int lines, verticalRes, lineLength, wantW, wantH;
  } cases[] = {
      {"standard 1000 lines", 1000, 0, 1728, 1728, 2292},
      {"standard 1300 lines", 1300, 0, 1728, 1728, 2452},
      {"fine 2400 lines", 2400, 1, 1728, 1728, 2400},
      {"fine 3000 lines", 3000, 2, 1728, 1728, 2452},
      {"line length 2048", 10, 1, 2048, 2048, 2716},
      {"line length 1000", 10, 1, 1000, 1728, 2292},
      {"line length 2001", 10, 1, 2001, 2008, 2663},
  };
  for (const Case& c : cases) {
    Bytes doc = Document(whiteLines(c.lines), c.verticalRes, c.lineLength);
    Pages got;
    got.count = SFFRead(&got.array, doc.data(), uint32_t(doc.size()));
    ASSERT_EQ(got.count, 1) << c.name;
    EXPECT_EQ(got.array[0].width, c.wantW) << c.name;
    EXPECT_EQ(got.array[0].height, c.wantH) << c.name;
  }
}

TEST(SffRead, RecordsOfOnePage) {
  const Bytes black = {4, 0xAC, 0xC0, 0x14, 0x76};
  auto with = [&](Bytes r, const Bytes& tail) {
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
  };
  // {217, 218} skips 1 + 2 lines, so black lands on row 3. 255 followed by 0 counts as one line,
  // while 255 followed by a length n skips n bytes and no line. In the cut cases the black row
  // before the damage must survive.
  struct Case {
    const char* name;
    Bytes records;
    std::vector<int> blackRows;  // rows (fine) expected black
  } cases[] = {
      {"white lines then black", with({217, 218}, black), {3}},
      {"undecoded line counts", with({255, 0}, black), {1}},
      {"user information does not count", with({255, 3, 9, 9, 9}, black), {0}},
      {"long form", with({0, 4, 0, 0xAC, 0xC0, 0x14, 0x76}, black), {0, 1}},
      // A line record longer than the rest ends the page behind its length byte; the
      // next page header is looked for there (too few bytes: reading ends).
      {"cut line record", with(black, {200, 1, 2, 3}), {0}},
      // User information running past the end stops the document, never reads past it.
      {"user information past the end", with(black, {255, 200, 1}), {0}},
      {"long form cut in its length", with(black, {0, 4}), {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes doc = Document(c.records);
    // The exact length: a sanitizer build catches any read past the end.
    uint8_t* exact = static_cast<uint8_t*>(malloc(doc.size()));
    memcpy(exact, doc.data(), doc.size());
    Pages got;
    got.count = SFFRead(&got.array, exact, uint32_t(doc.size()));
    free(exact);
    ASSERT_EQ(got.count, 1);
    // Six rows are enough, as the lowest black row expected is row 3. The rows below it show that
    // the cut records drew nothing there.
    for (int y = 0; y < 6; ++y) {
      bool wantBlack = std::find(c.blackRows.begin(), c.blackRows.end(), y) != c.blackRows.end();
      EXPECT_EQ(BmpGetPixel(&got.array[0], 5, y), wantBlack ? BmpBlack : BmpWhite) << "row " << y;
    }
  }
}

TEST(SffRead, StandardResolutionDoublesRows) {
  Bytes doc = Document({218, 4, 0xAC, 0xC0, 0x14, 0x76}, 0);
  Pages got;
  got.count = SFFRead(&got.array, doc.data(), uint32_t(doc.size()));
  ASSERT_EQ(got.count, 1);
  // Record 218 is two white lines, which fill rows 0 to 3; the black line behind it fills rows 4
  // and 5.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(BmpGetPixel(&got.array[0], 0, y), (y == 4 || y == 5) ? BmpBlack : BmpWhite);
}

TEST(SffRead, UnknownCodeEndsItsLineAndIsReportedInEachPass) {
  // 16 zero bits: no white code begins with 13 of them (black's end-of-line would).
  Bytes doc = Document({2, 0x00, 0x00});
  testing::internal::CaptureStdout();
  Pages got;
  got.count = SFFRead(&got.array, doc.data(), uint32_t(doc.size()));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(got.count, 1);
  const std::string line = "0000000000000, pixel=0, unknown code, break\n";
  // The line is expected twice because SFFRead goes over the records two times and each pass meets
  // the bad code. The page still counts.
  EXPECT_EQ(out, line + line);
}

TEST(SffWriteFile, WritesTheDocumentAndFailsCleanly) {
  TestFolder dir;
  Bmp page;
  ASSERT_EQ(BmpInit(&page, 1728, 5, BmpBlack), 1);
  std::string path = dir.Path("a.sff");
  EXPECT_EQ(SFFWriteFile(path.c_str(), &page, 1), 1);
  EXPECT_EQ(ReadWholeFile(path), Encode(&page, 1));
  // The missing folder is not created, so the write fails. Zero pages and a null path are refused
  // as well.
  EXPECT_EQ(SFFWriteFile(dir.Path("missing/a.sff").c_str(), &page, 1), 0);
  EXPECT_EQ(SFFWriteFile(path.c_str(), &page, 0), 0);
  EXPECT_EQ(SFFWriteFile(nullptr, &page, 1), 0);
  BmpFree(&page);
}

TEST(ByteBuffer, GrowsAndFrees) {
  ByteBuffer b;
  ByteBufferInit(&b);
  EXPECT_EQ(ByteBufferAppend(&b, "abc", 3), 1);
  EXPECT_EQ(b.size, 3u);
  // When the buffer grows it takes the size needed and 16384 bytes more, so that small appends
  // that follow need no new block.
  EXPECT_EQ(b.capacity, 3u + 16384u);
  std::vector<uint8_t> big(100000, 7);
  EXPECT_EQ(ByteBufferAppend(&b, big.data(), uint32_t(big.size())), 1);
  EXPECT_EQ(b.size, 100003u);
  EXPECT_EQ(b.capacity, 100003u + 16384u);
  // An append with no length or no data succeeds and leaves the size as it was.
  EXPECT_EQ(ByteBufferAppend(&b, big.data(), 0), 1);
  EXPECT_EQ(ByteBufferAppend(&b, nullptr, 5), 1);
  EXPECT_EQ(b.size, 100003u);
  EXPECT_EQ(memcmp(b.data, "abc", 3), 0);
  ByteBufferFree(&b);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.size, 0u);
}

namespace {

// The line record of runs (white first, alternating; each 0..1728) coded with SFFPutRun.
Bytes LineRecord(const std::vector<int>& runs) {
  // Zeroed, so that the bits behind the last run are zero padding in the final byte.
  uint8_t row[1200] = {};
  int bit = 0;
  // SFFPutRun returns the next free bit position, which the next run starts from. Runs at even
  // indexes are white, so a line that starts black needs a first run of 0. {5, 10} takes 4 + 7 =
  // 11 bits, rounded up to 2 bytes.
  for (size_t i = 0; i < runs.size(); ++i) bit = SFFPutRun(row, bit, int(i % 2), runs[i]);
  const int n = (bit + 7) / 8;
  Bytes r = n <= 216 ? Bytes{uint8_t(n)} : Bytes{0, uint8_t(n), uint8_t(n >> 8)};
  r.insert(r.end(), row, row + n);
  return r;
}

// Lines of random runs adding up to width pixels, between white-line records.
Bytes RandomLines(std::mt19937& rng, int lines, int width) {
  Bytes records;
  for (int y = 0; y < lines; ++y) {
    if (rng() % 5 == 0) {
      // Gives 217 to 253, that is 1 to 37 white lines in one record, so the page can hold more
      // than lines lines.
      records.push_back(uint8_t(217 + rng() % 37));
      continue;
    }
    std::vector<int> runs;
    for (int left = width; left > 0;) {
      // The draw stops at 1728, the longest run that LineRecord takes, and min ends the line
      // exactly at width. Runs of 0 are kept, as the colour follows from the index in the list.
      int run = std::min(left, int(rng() % (y % 4 == 0 ? 1729 : 60)));
      runs.push_back(run);
      left -= run;
    }
    Bytes r = LineRecord(runs);
    records.insert(records.end(), r.begin(), r.end());
  }
  return records;
}

}  // namespace

TEST(SffRead, BitsBlockIsTakenOnceForTheLargestPage) {
  // Pages of rising and falling height read into one block of bits: the block is taken
  // at the first page for the largest page of the document and kept to the last.
  const int heights[] = {2300, 2400, 2350, 2450, 2292};
  Bmp pages[5];
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(BmpInit(&pages[i], 1728, heights[i], BmpWhite), 1);
    BmpSetPixel(&pages[i], 5, heights[i] - 1, BmpBlack);  // the page ends at its last row
  }
  const Bytes doc = Encode(pages, 5);
  for (Bmp& p : pages) BmpFree(&p);
  SFFPageReader reader;
  ASSERT_EQ(SFFPagesOpen(&reader, doc.data(), uint32_t(doc.size())), 5);
  // 1728 pixels take 216 bytes, so the tallest page needs 216 * 2450 = 529200 bytes. SFFPagesOpen
  // must know this before any page is decoded.
  EXPECT_EQ(reader.bitsBytes, 216 * 2450);
  PageSamples bits;
  ASSERT_EQ(SFFPagesReadBits(&reader, &bits), 1);
  const uint8_t* block = bits.data;
  // Page 0 has 2300 rows but already gets room for 2450. That is why the pointer can stay the same
  // in the loop, even for the taller pages.
  EXPECT_EQ(bits.capacity, size_t(216 * 2450));
  for (int i = 1; i < 5; ++i) {
    ASSERT_EQ(SFFPagesReadBits(&reader, &bits), 1);
    EXPECT_EQ(bits.height, heights[i]);
    EXPECT_EQ(bits.data, block) << "page " << i;
  }
  PageSamplesFree(&bits);
}

TEST(SffRead, BitsHoldTheRastersPixels) {
  // Every page read into bits (one block reused) is pixel for pixel the page read into a
  // raster, with the same reports of unknown codes.
  std::mt19937 rng(11);
  Bmp pages[3];
  const int heights[3] = {2400, 2300, 2450};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(BmpInit(&pages[i], 1728, heights[i], BmpWhite), 1);
    for (int y = i; y < heights[i]; y += 3)
      for (int x = int(rng() % 1728), n = int(rng() % 300); n > 0 && x < 1728; --n, ++x) BmpSetPixel(&pages[i], x, y, BmpBlack);
  }
  const Bytes written = Encode(pages, 3);
  for (Bmp& p : pages) BmpFree(&p);
  auto with = [](Bytes r, const Bytes& tail) {
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
  };
  // The odd cases cover where the two readers could part. Length 2001 gives a width of 2008, 251
  // bytes a row. Seventy records of 253 are 2590 lines, 5180 rows at standard resolution, so the
  // black run behind them lies below a page of at most 2452 rows.
  struct Case {
    const char* name;
    Bytes doc;
  } cases[] = {
      {"pages of falling and rising height", written},
      {"standard resolution", Document(RandomLines(rng, 1100, 1728), 0)},
      {"lines of 2432 pixels", Document(RandomLines(rng, 600, 2432), 1, 2432)},
      {"line length 2001: rows of 251 bytes", Document(RandomLines(rng, 600, 2001), 1, 2001)},
      {"lines wider than the page are cut", Document(RandomLines(rng, 600, 2432), 1, 1728)},
      {"lines below the page", Document(with(Bytes(70, 253), LineRecord({5, 10})), 0)},
      {"unknown code", Document(with(LineRecord({5, 10}), {2, 0x00, 0x00}))},
      {"cut line record", Document(with(LineRecord({5, 10}), {200, 1, 2, 3}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two readers over the same bytes, because each read moves its reader on to the next page.
    SFFPageReader forRaster, forBits;
    const int count = SFFPagesOpen(&forRaster, c.doc.data(), uint32_t(c.doc.size()));
    ASSERT_GE(count, 1);
    ASSERT_EQ(SFFPagesOpen(&forBits, c.doc.data(), uint32_t(c.doc.size())), count);
    Bmp raster = {};
    PageSamples bits;
    for (int i = 0; i < count; ++i) {
      // Unknown codes are reported on stdout, so each read is captured by itself and the two texts
      // are compared.
      testing::internal::CaptureStdout();
      ASSERT_EQ(SFFPagesRead(&forRaster, &raster), 1);
      const std::string rasterReport = testing::internal::GetCapturedStdout();
      testing::internal::CaptureStdout();
      ASSERT_EQ(SFFPagesReadBits(&forBits, &bits), 1);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), rasterReport);
      ASSERT_EQ(bits.width, raster.width);
      ASSERT_EQ(bits.height, raster.height);
      // Rows follow each other without padding, which holds because page widths are multiples of
      // 8.
      ASSERT_EQ(bits.rowBytes, size_t(raster.width / 8));
      int wrong = 0;
      for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
          // The leftmost pixel is the highest bit of its byte, and a set bit is white. Pixel 10 is
          // bit 5 of byte 1.
          const bool white = (PageSamplesRow(&bits, y)[x >> 3] >> (7 - (x & 7))) & 1;
          wrong += BmpRow(&raster, y)[x] != (white ? BmpWhite : BmpBlack);
        }
      EXPECT_EQ(wrong, 0) << "page " << i;
    }
    EXPECT_EQ(SFFPagesReadBits(&forBits, &bits), 0);  // past the last page
    // Both readers must also have used up the same number of bytes, damaged records included.
    EXPECT_EQ(forBits.p, forRaster.p);
    BmpFree(&raster);
    PageSamplesFree(&bits);
  }
}
