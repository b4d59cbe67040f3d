// The page walking and line decoding of the SFF reader (private to the codec), shared
// by its reader into page bits and its reader into page rasters. SFF arrives from remote
// fax machines, so every read is bounded by the data handed in. A page is written once,
// row by row: each coded line is decoded into the bit mask of its black pixels and its
// row(s) written from the mask.
#pragma once
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "fax/sff.h"
#include "fax/sff_decode_table.h"
#include "fax/sff_row_bits.h"

namespace sff_read {

constexpr int SFFPageHeaderMin = 19;  // bytes a page header needs before it is looked at
constexpr int SFFMaxLineLength = 2432;
static_assert(SFFLineMaskWords * 64 >= SFFMaxLineLength, "a line mask holds the widest line");

// The unknown-code reports of a page, gathered while it is decoded and written out
// after it. Plain memory (no destructor): the reader needs nothing of the C++ runtime.
struct Reports {
  char* text;  // malloc'd, size bytes used; null while nothing was reported
  size_t size, capacity;
};
// An unknown code: its 13 bits, first bit first, and the colour it was read in. Goes to
// *report when report is not null (and memory allows), else to standard output.
void ReportUnknownCode(uint32_t window, int colour, Reports* report);
// Writes the reports to standard output.
void ReportsWrite(const Reports* report);
void ReportsFree(Reports* report);

// Decodes the codes of one line: run(colour, x, length) is called for every terminating
// and make-up code, x being the position before the run. Decoding ends at the end of
// the bits, at an end-of-line code, inside a cut code or at an unknown code (reported).
// Codes are found with one lookup in the 13-bit window table, a white and a black
// terminating code together with one lookup in the pair table; the bit reservoir is
// refilled eight bytes at a time while eight remain in the line.
template <class RunFn>
inline void DecodeLineCodes(const uint8_t* bytes, int byteCount, Reports* report, RunFn&& run) {
  uint64_t acc = 0;  // bits from the front (bit 0 first); nbits of them are counted
  int nbits = 0, pos = 0, colour = 0;
  int64_t x = 0;
  const uint16_t* table = SFFTables.window[0];
  for (;;) {
    if (nbits < SFFDecodeBits) {
      if (byteCount - pos >= 8) {
        // Bits above nbits may already hold the next bytes: ORing them again is harmless.
        uint64_t word;
        memcpy(&word, bytes + pos, 8);
        acc |= word << nbits;
        pos += (63 - nbits) >> 3;
        nbits |= 56;
      } else {
        while (nbits <= 56 && pos < byteCount) {
          acc |= static_cast<uint64_t>(bytes[pos++]) << nbits;
          nbits += 8;
        }
        if (nbits == 0) break;
      }
    }
    if (colour == 0) {
      // A white and a black terminating code at once, when the window begins with both.
      const uint32_t pair = SFFTables.pair[acc & ((1u << SFFPairBits) - 1)];
      const int pairLength = SFFPairLength(pair);
      if (pairLength != 0 && pairLength <= nbits) {
        acc >>= pairLength;
        nbits -= pairLength;
        const int white = SFFPairWhiteRun(pair), black = SFFPairBlackRun(pair);
        run(0, x, white);
        x += white;
        run(1, x, black);
        x += black;
        continue;
      }
    }
    const uint32_t window = static_cast<uint32_t>(acc & (SFFDecodeIndexes - 1));
    const uint16_t e = table[window];
    const int length = SFFWindowLength(e);
    if (length == 0 || length > nbits) {
      // Either 13 bits begin no code, or the line ends inside one.
      if (length == 0 && nbits >= SFFDecodeBits) ReportUnknownCode(window, colour, report);
      break;
    }
    acc >>= length;
    nbits -= length;
    const int r = SFFWindowRun(e);
    if (r == SFFEndOfLineRun) break;
    run(colour, x, r);
    x += r;
    if (r < 64) {
      colour ^= 1;
      table = SFFTables.window[colour];
    }
  }
}

// Walks the records of one page from p over at most length bytes; line(number, bytes,
// count) is called for each coded line. *lines (when not null) receives the lines
// counted; the result is where the walk stopped (see SFFDecodeRecords).
template <class LineFn>
const uint8_t* WalkRecords(const uint8_t* p, int length, uint16_t* lines, LineFn&& line) {
  const uint8_t* end = p + std::max(length, 0);
  uint32_t counter = 0;
  auto lineNumber = [&counter] { return static_cast<int>(std::min<uint32_t>(counter, INT_MAX / 2 - 1)); };
  while (p < end) {
    uint8_t kind = *p;
    if (kind <= 216) {
      uint32_t n;
      if (kind == 0) {
        if (end - p < 3) {  // the length field itself runs past the end
          p = end;
          break;
        }
        n = p[1] | (p[2] << 8);
        p += 3;
      } else {
        n = kind;
        p += 1;
      }
      if (n > static_cast<uint32_t>(end - p)) break;  // cut line: stop behind its length
      line(lineNumber(), p, static_cast<int>(n));
      ++counter;
      p += n;
    } else if (kind <= 253) {
      counter += kind - 216u;
      p += 1;
    } else if (kind == 254) {
      break;  // the next page header
    } else {
      if (end - p < 2) {
        p = end;
        break;
      }
      uint32_t n = p[1];
      if (n == 0) {
        ++counter;  // a line that is not decoded stays white
        p += 2;
      } else if (2 + n > static_cast<uint32_t>(end - p)) {
        p = end;  // user information running past the end
        break;
      } else {
        p += 2 + n;
      }
    }
  }
  if (lines) *lines = static_cast<uint16_t>(counter);
  return p;
}

// Sets bits at..at + n - 1 of mask (n at least 1).
inline void SetBits(uint64_t* mask, int64_t at, int64_t n) {
  const int64_t last = at + n - 1;
  const int64_t first = at >> 6, end = last >> 6;
  const uint64_t from = ~uint64_t{0} << (at & 63), upTo = ~uint64_t{0} >> (63 - (last & 63));
  if (first == end) {
    mask[first] |= from & upTo;
    return;
  }
  mask[first] |= from;
  for (int64_t w = first + 1; w < end; ++w) mask[w] = ~uint64_t{0};
  mask[end] |= upTo;
}

// The black pixels of one coded line (below width) as a mask of SFFLineMaskWords words.
inline void DecodeLineMask(const uint8_t* bytes, int byteCount, int64_t width, Reports* report,
                           uint64_t* mask) {
  std::fill(mask, mask + SFFLineMaskWords, 0);
  DecodeLineCodes(bytes, byteCount, report, [mask, width](int colour, int64_t at, int run) {
    if (colour == 0 || run == 0 || at >= width) return;
    SetBits(mask, at, std::min<int64_t>(run, width - at));
  });
}

// Writes a whole page from its records into rows (the raster's or the bits'): every row
// once, white where no line is coded. Unknown codes go to *report. A line is decoded
// into the bit mask of its black pixels, and its row (or pair of rows) is written from
// the mask.
template <class Rows>
class PageWriter {
 public:
  PageWriter(Rows rows, int doubleRows, Reports* report) : rows_(rows), doubleRows_(doubleRows), report_(report) {}

  // Decodes one line into its row (or pair of rows); lines below the page are decoded
  // for their reports only.
  void Line(int line, const uint8_t* bytes, int byteCount) {
    uint64_t mask[SFFLineMaskWords];
    DecodeLineMask(bytes, byteCount, rows_.Width(), report_, mask);
    const int first = doubleRows_ ? 2 * line : line;
    const int last = std::min(doubleRows_ ? first + 1 : first, rows_.Height() - 1);
    if (first < rows_.Height()) {
      WhiteUntil(first);
      rows_.Put(first, last, mask);
      next_ = last + 1;
    }
  }

  // Rows below the last coded line become white.
  void Finish() {
    WhiteUntil(rows_.Height());
    rows_.Done();
  }

 private:
  // Rows from next_ up to (not including) y become white.
  void WhiteUntil(int y) {
    if (y <= next_) return;
    rows_.White(next_, y);
    next_ = y;
  }

  Rows rows_;
  int doubleRows_;
  Reports* report_;
  int next_ = 0;  // rows above this one are written
};

// Where one page lies: its records and the raster they are drawn into.
struct PageGeometry {
  const uint8_t* records;
  int available;  // bytes from records to the end of the data
  int width, rows, standard;
};

// Reads the page header at the reader's position. 1 with the geometry, or 0 with
// reader->ending saying why the document ends here.
int NextPageGeometry(SFFPageReader* reader, PageGeometry* g);

// Moves the reader behind the page whose records stopped at stop.
void PassPage(SFFPageReader* reader, const PageGeometry& g, const uint8_t* stop);

// Adds to *report the unknown-code reports of one page's lines, as a counting pass over
// them gives.
void CountingReports(const PageGeometry& g, Reports* report);

// Reads the reader's next page into rows (the raster's or the bits'): allocate(geometry)
// gives the page its memory (false when it cannot). Unknown codes are reported once for
// the counting and once for the drawing, as two passes over the lines would; a page that
// gets no memory reports the counting's.
template <class Rows, class AllocateFn>
int ReadNextPage(SFFPageReader* reader, Rows rows, AllocateFn&& allocate) {
  PageGeometry g;
  if (!reader->data || reader->read >= reader->count || !NextPageGeometry(reader, &g)) return 0;
  Reports report{};
  if (!allocate(g)) {
    CountingReports(g, &report);
    ReportsWrite(&report);
    ReportsFree(&report);
    return 0;
  }
  PageWriter<Rows> writer(rows, g.standard, &report);
  const uint8_t* stop = WalkRecords(g.records, g.available, nullptr,
                                    [&writer](int line, const uint8_t* bytes, int n) { writer.Line(line, bytes, n); });
  writer.Finish();
  ReportsWrite(&report);
  ReportsWrite(&report);
  ReportsFree(&report);
  PassPage(reader, g, stop);
  ++reader->read;
  return 1;
}

}  // namespace sff_read
