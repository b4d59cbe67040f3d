// SFF reader: walks the page headers and line records of a document held in memory
// and decodes the coded lines into page rasters. SFF arrives from remote fax machines,
// so every read is bounded by the data handed in. A page is written once, row by row:
// each coded line is built in a small row buffer and copied to its row(s).
#include <emmintrin.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "fax/sff.h"
#include "fax/sff_decode_table.h"

namespace {

constexpr int SFFPageHeaderMin = 19;  // bytes a page header needs before it is looked at
constexpr int SFFMaxLineLength = 2432;

// An unknown code: its 13 bits, first bit first, and the colour it was read in. Goes to
// *report when report is not null, else to standard output.
void ReportUnknownCode(uint32_t window, int colour, std::string* report) {
  char text[64];
  for (int i = 0; i < SFFDecodeBits; ++i) text[i] = ((window >> i) & 1) ? '1' : '0';
  snprintf(text + SFFDecodeBits, sizeof text - SFFDecodeBits, ", pixel=%d, unknown code, break\n", colour);
  if (report)
    report->append(text);
  else
    fputs(text, stdout);
}

// Decodes the codes of one line: run(colour, x, length) is called for every terminating
// and make-up code, x being the position before the run. Decoding ends at the end of
// the bits, at an end-of-line code, inside a cut code or at an unknown code (reported).
// Codes are found with one lookup in the 13-bit window table, a white and a black
// terminating code together with one lookup in the pair table; the bit reservoir is
// refilled eight bytes at a time while eight remain in the line.
template <class RunFn>
inline void DecodeLineCodes(const uint8_t* bytes, int byteCount, std::string* report, RunFn&& run) {
  uint64_t acc = 0;  // bits from the front (bit 0 first); nbits of them are counted
  int nbits = 0, pos = 0, colour = 0;
  int64_t x = 0;
  const uint16_t* table = SFFWindowTable[0];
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
      const uint32_t pair = SFFPairTable[acc & ((1u << SFFPairBits) - 1)];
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
      table = SFFWindowTable[colour];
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

// Sets count pixels from p to value, storing eight at a time: up to seven pixels behind
// p + count are written too, so the buffer needs that much room behind its end.
inline void FillAhead(uint32_t* p, int64_t count, uint32_t value) {
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (uint32_t* end = p + count; p < end; p += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v);
  }
}

// Writes a whole page from its records: every row once, white where no line is coded.
// The page comes from BmpAllocate (pixels unset). Unknown codes go to *report. A line
// is drawn into a row buffer that is white between lines: only its black runs are
// written, and put back to white once the row is out.
class PageWriter {
 public:
  PageWriter(Bmp* page, int doubleRows, std::string* report) : page_(page), doubleRows_(doubleRows), report_(report) {
    FillAhead(row_, page_->width, BmpWhite);
  }

  // Decodes one line into its row (or pair of rows); lines below the page are decoded
  // for their reports only.
  void Line(int line, const uint8_t* bytes, int byteCount) {
    const int64_t width = page_->width;
    uint32_t* row = row_;
    int spans = 0;
    Span* span = spans_;
    DecodeLineCodes(bytes, byteCount, report_, [row, width, &spans, span](int colour, int64_t at, int run) {
      if (colour == 0 || run == 0 || at >= width) return;
      const int64_t n = std::min<int64_t>(run, width - at);
      FillAhead(row + at, n, BmpBlack);
      FillAhead(row + at + n, 1, BmpWhite);  // what the black fill wrote past its end
      if (spans < kMaxSpans) span[spans] = Span{static_cast<int>(at), static_cast<int>(n)};
      ++spans;
    });
    const int first = doubleRows_ ? 2 * line : line;
    const int last = std::min(doubleRows_ ? first + 1 : first, page_->height - 1);
    if (first < page_->height) {
      WhiteUntil(first);
      for (int y = first; y <= last; ++y) memcpy(BmpRow(page_, y), row, static_cast<size_t>(width) * sizeof(uint32_t));
      next_ = last + 1;
    }
    if (spans > kMaxSpans) {
      FillAhead(row, width, BmpWhite);
    } else {
      for (int i = 0; i < spans; ++i) FillAhead(row + span[i].at, span[i].count, BmpWhite);
    }
  }

  // Rows below the last coded line become white.
  void Finish() { WhiteUntil(page_->height); }

 private:
  struct Span {
    int at, count;
  };
  static constexpr int kMaxSpans = 1024;

  // Rows from next_ up to (not including) y become white; rows are stored bottom-up, so
  // they are one block that starts at row y - 1.
  void WhiteUntil(int y) {
    if (y <= next_) return;
    std::fill_n(BmpRow(page_, y - 1), static_cast<size_t>(y - next_) * static_cast<size_t>(page_->width), BmpWhite);
    next_ = y;
  }

  Bmp* page_;
  int doubleRows_;
  std::string* report_;
  int next_ = 0;  // rows above this one are written
  // The widest row and room for FillAhead behind a run that ends at its last pixel.
  alignas(16) uint32_t row_[SFFMaxLineLength + 16];
  Span spans_[kMaxSpans];  // the black runs of the current line
};

}  // namespace

int SFFDecodeLine(Bmp* page, int line, const uint8_t* bytes, int byteCount, int doubleRows) {
  SFFBuildDecodeTable();
  uint32_t* rows[2] = {nullptr, nullptr};
  if (page && line >= 0 && line < INT_MAX / 2) {
    if (doubleRows) {
      rows[0] = BmpRow(page, 2 * line);
      rows[1] = BmpRow(page, 2 * line + 1);
    } else {
      rows[0] = BmpRow(page, line);
    }
  }
  const int64_t width = (rows[0] || rows[1]) ? page->width : 0;
  DecodeLineCodes(bytes, byteCount, nullptr, [&rows, width](int colour, int64_t x, int run) {
    if (colour == 1 && x < width) {
      int64_t end = std::min<int64_t>(x + run, width);
      for (uint32_t* row : rows)
        if (row) std::fill(row + x, row + end, BmpBlack);
    }
  });
  return 1;
}

const uint8_t* SFFDecodeRecords(Bmp* page, const uint8_t* p, int length, uint16_t* lines, int doubleRows) {
  return WalkRecords(p, length, lines, [page, doubleRows](int line, const uint8_t* bytes, int n) {
    SFFDecodeLine(page, line, bytes, n, doubleRows);
  });
}

int SFFRead(Bmp** pages, const uint8_t* data, uint32_t length) {
  if (!pages) return -1;
  *pages = nullptr;
  if (!data || length < 20) return -1;
  if (memcmp(data, "Sfff", 4) != 0 || data[4] != 1) return -1;
  SFFBuildDecodeTable();

  uint32_t first = data[10] | (data[11] << 8);
  if (first > length) return 0;
  const uint8_t* p = data + first;
  int64_t r = length - first;
  Bmp* array = nullptr;
  int count = 0;
  while (r >= SFFPageHeaderMin) {
    int headerLength = p[1], verticalRes = p[2];
    int lineLength = p[6] | (p[7] << 8);
    if (headerLength == 0 || verticalRes == 255 || p[3] != 0 || p[4] != 0 || lineLength > SFFMaxLineLength) break;
    lineLength = std::max(lineLength, SFFRowPixels);
    const uint8_t* records = p + 2 + headerLength;
    r -= 2 + headerLength;
    if (r <= 0) break;
    int available = static_cast<int>(std::min<int64_t>(r, INT_MAX));

    // Counting the lines needs only the record lengths. Unknown codes are reported once
    // for the counting and once for the drawing, as two passes over the lines would.
    uint16_t lines = 0;
    WalkRecords(records, available, &lines, [](int, const uint8_t*, int) {});
    int standard = verticalRes == 0;
    int width = (lineLength + 7) & ~7;
    int minLines = width * (standard ? 1146 : 2292) / 1728;
    int maxLines = minLines * 107 / 100;
    int rows = std::clamp<int>(lines, minLines, maxLines) * (standard ? 2 : 1);

    std::string report;
    auto decodeOnly = [&report](int, const uint8_t* bytes, int n) {
      DecodeLineCodes(bytes, n, &report, [](int, int64_t, int) {});
    };
    Bmp* grown = static_cast<Bmp*>(realloc(array, (count + 1) * sizeof(Bmp)));
    if (grown) array = grown;
    if (!grown || !BmpAllocate(&array[count], width, rows)) {  // entry left zeroed
      WalkRecords(records, available, nullptr, decodeOnly);  // the counting pass's reports
      fputs(report.c_str(), stdout);
      break;
    }
    PageWriter writer(&array[count], standard, &report);
    const uint8_t* stop = WalkRecords(records, available, nullptr,
                                      [&writer](int line, const uint8_t* bytes, int n) { writer.Line(line, bytes, n); });
    writer.Finish();
    if (!report.empty()) {
      fputs(report.c_str(), stdout);
      fputs(report.c_str(), stdout);
    }
    r -= stop - records;
    p = stop;
    ++count;
  }
  if (count == 0) {
    free(array);
    array = nullptr;
  }
  *pages = array;
  return count;
}
