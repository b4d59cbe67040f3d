// SFF reader: walks the page headers and line records of a document held in memory
// and decodes the coded lines into page rasters or page bits. SFF arrives from remote
// fax machines, so every read is bounded by the data handed in. A page is written once,
// row by row: each coded line is decoded into the bit mask of its black pixels and its
// row(s) written from the mask (into a raster with stores that bypass the cache).
#include <emmintrin.h>
#include <limits.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "common/log.h"
#include "fax/page_samples.h"
#include "fax/sff.h"
#include "fax/sff_decode_table.h"
#include "fax/sff_row_bits.h"
#include "platform/raster_samples.h"

namespace {

constexpr int SFFPageHeaderMin = 19;  // bytes a page header needs before it is looked at
constexpr int SFFMaxLineLength = 2432;
static_assert(SFFLineMaskWords * 64 >= SFFMaxLineLength, "a line mask holds the widest line");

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
inline void DecodeLineMask(const uint8_t* bytes, int byteCount, int64_t width, std::string* report,
                           uint64_t* mask) {
  std::fill(mask, mask + SFFLineMaskWords, 0);
  DecodeLineCodes(bytes, byteCount, report, [mask, width](int colour, int64_t at, int run) {
    if (colour == 0 || run == 0 || at >= width) return;
    SetBits(mask, at, std::min<int64_t>(run, width - at));
  });
}

// The page's rows are written with streaming stores: a page raster (16 MB for a fine
// A4 page) is far larger than the caches, and such stores write its memory without
// reading every line of it first. The pixels up to 16-byte alignment and behind the
// last whole 16 bytes go through the cache. The writer fences them (_mm_sfence) before
// the page is handed on.
inline void StreamFill(uint32_t* p, size_t count, uint32_t value) {
  uint32_t* end = p + count;
  for (; p < end && (reinterpret_cast<uintptr_t>(p) & 15) != 0; ++p) *p = value;
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; p + 16 <= end; p += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + 4), v);
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + 8), v);
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + 12), v);
  }
  for (; p + 4 <= end; p += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  for (; p < end; ++p) *p = value;
}

// The rows of a page raster (from BmpAllocate, pixels unset) for PageWriter.
struct RasterRows {
  Bmp* page;
  int Width() const { return page->width; }
  int Height() const { return page->height; }
  void Put(int first, int last, const uint64_t* mask) {
    for (int y = first; y <= last; ++y) SFFPutRow(BmpRow(page, y), static_cast<size_t>(page->width), mask);
  }
  // Rows are stored bottom-up, so rows from..to-1 are one block that starts at row to-1.
  void White(int from, int to) {
    StreamFill(BmpRow(page, to - 1), static_cast<size_t>(to - from) * static_cast<size_t>(page->width), BmpWhite);
  }
  void Done() { _mm_sfence(); }  // every store of the page is done
};

// The rows of page bits (page_samples.h: 1 = white, the first pixel in the high bit) for
// PageWriter; SFF page widths are whole bytes, so rows have no padding.
struct BitsRows {
  PageSamples* page;
  int Width() const { return page->width; }
  int Height() const { return page->height; }
  void Put(int first, int last, const uint64_t* mask) {
    uint8_t* row = PageSamplesRow(page, first);
    const size_t bytes = page->rowBytes;
    for (size_t i = 0; i < bytes; i += 8) {
      const uint64_t white = ~RasterBitsReversedInBytes(mask[i / 8]);
      memcpy(row + i, &white, std::min<size_t>(8, bytes - i));
    }
    for (int y = first + 1; y <= last; ++y) memcpy(PageSamplesRow(page, y), row, bytes);
  }
  void White(int from, int to) {
    memset(PageSamplesRow(page, from), 0xFF, static_cast<size_t>(to - from) * page->rowBytes);
  }
  void Done() {}
};

// Writes a whole page from its records into rows (RasterRows or BitsRows): every row
// once, white where no line is coded. Unknown codes go to *report. A line is decoded
// into the bit mask of its black pixels, and its row (or pair of rows) is written from
// the mask.
template <class Rows>
class PageWriter {
 public:
  PageWriter(Rows rows, int doubleRows, std::string* report) : rows_(rows), doubleRows_(doubleRows), report_(report) {}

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
  std::string* report_;
  int next_ = 0;  // rows above this one are written
};

}  // namespace

int SFFDecodeLine(Bmp* page, int line, const uint8_t* bytes, int byteCount, int doubleRows) {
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

namespace {

// Where one page lies: its records and the raster they are drawn into.
struct PageGeometry {
  const uint8_t* records;
  int available;  // bytes from records to the end of the data
  int width, rows, standard;
};

// Reads the page header at the reader's position. 1 with the geometry, or 0 with
// reader->ending saying why the document ends here.
int NextPageGeometry(SFFPageReader* reader, PageGeometry* g) {
  const uint8_t* p = reader->p;
  int64_t r = reader->r;
  if (r < SFFPageHeaderMin) {
    // The end-of-document header is known by its length or resolution byte; written
    // with 18 bytes, it is shorter than a page header.
    const bool end = (r >= 2 && p[1] == 0) || (r >= 3 && p[2] == 255);
    reader->ending = r == 0 ? SFFEndNoEndHeader : end ? SFFEndOfDocument : SFFEndCut;
    return 0;
  }
  int headerLength = p[1], verticalRes = p[2];
  int lineLength = p[6] | (p[7] << 8);
  if (headerLength == 0 || verticalRes == 255) {
    reader->ending = SFFEndOfDocument;
    return 0;
  }
  if (p[3] != 0 || p[4] != 0 || lineLength > SFFMaxLineLength) {
    reader->ending = SFFEndBadPageHeader;
    return 0;
  }
  lineLength = std::max(lineLength, SFFRowPixels);
  g->records = p + 2 + headerLength;
  r -= 2 + headerLength;
  if (r <= 0) {
    reader->ending = SFFEndCut;
    return 0;
  }
  g->available = static_cast<int>(std::min<int64_t>(r, INT_MAX));

  // Counting the lines needs only the record lengths.
  uint16_t lines = 0;
  WalkRecords(g->records, g->available, &lines, [](int, const uint8_t*, int) {});
  g->standard = verticalRes == 0;
  g->width = (lineLength + 7) & ~7;
  int minLines = g->width * (g->standard ? 1146 : 2292) / 1728;
  int maxLines = minLines * 107 / 100;
  g->rows = std::clamp<int>(lines, minLines, maxLines) * (g->standard ? 2 : 1);
  return 1;
}

// Moves the reader behind the page whose records stopped at stop.
void PassPage(SFFPageReader* reader, const PageGeometry& g, const uint8_t* stop) {
  reader->r -= (g.records - reader->p) + (stop - g.records);
  reader->p = stop;
}

// The unknown-code reports of one page's lines, as a counting pass over them gives.
std::string CountingReports(const PageGeometry& g) {
  std::string report;
  WalkRecords(g.records, g.available, nullptr, [&report](int, const uint8_t* bytes, int n) {
    DecodeLineCodes(bytes, n, &report, [](int, int64_t, int) {});
  });
  return report;
}

void Rewind(SFFPageReader* reader) {
  uint32_t first = reader->data[10] | (reader->data[11] << 8);
  reader->p = reader->data + first;
  reader->r = int64_t{reader->length} - first;
  reader->read = 0;
}

}  // namespace

int SFFPagesOpen(SFFPageReader* reader, const uint8_t* data, uint32_t length) {
  memset(reader, 0, sizeof *reader);
  if (!data || length < 20) return -1;
  if (memcmp(data, "Sfff", 4) != 0 || data[4] != 1) return -1;
  reader->data = data;
  reader->length = length;
  uint32_t first = data[10] | (data[11] << 8);
  if (first > length) {
    reader->ending = SFFEndCut;
    return 0;
  }
  Rewind(reader);
  PageGeometry g;
  while (NextPageGeometry(reader, &g)) {
    const uint8_t* stop = WalkRecords(g.records, g.available, nullptr, [](int, const uint8_t*, int) {});
    PassPage(reader, g, stop);
    reader->pixels += int64_t{g.width} * g.rows;
    ++reader->count;
  }
  const int ending = reader->ending;
  Rewind(reader);
  reader->ending = ending;
  return reader->count;
}

namespace {

// Reads the reader's next page into rows (RasterRows or BitsRows): allocate(geometry)
// gives the page its memory (false when it cannot). Unknown codes are reported once for
// the counting and once for the drawing, as two passes over the lines would; a page that
// gets no memory reports the counting's.
template <class Rows, class AllocateFn>
int ReadNextPage(SFFPageReader* reader, Rows rows, AllocateFn&& allocate) {
  PageGeometry g;
  if (!reader->data || reader->read >= reader->count || !NextPageGeometry(reader, &g)) return 0;
  std::string report;
  if (!allocate(g)) {
    report = CountingReports(g);
    fputs(report.c_str(), stdout);
    return 0;
  }
  PageWriter<Rows> writer(rows, g.standard, &report);
  const uint8_t* stop = WalkRecords(g.records, g.available, nullptr,
                                    [&writer](int line, const uint8_t* bytes, int n) { writer.Line(line, bytes, n); });
  writer.Finish();
  if (!report.empty()) {
    fputs(report.c_str(), stdout);
    fputs(report.c_str(), stdout);
  }
  PassPage(reader, g, stop);
  ++reader->read;
  return 1;
}

}  // namespace

int SFFPagesRead(SFFPageReader* reader, Bmp* page) {
  return ReadNextPage(reader, RasterRows{page}, [page](const PageGeometry& g) {
    free(page->text);
    page->text = nullptr;
    // A page raster taken in turn for pages of varying height keeps one block: the block
    // is kept when it is large enough (it may be larger than the page it last held).
    const size_t needed = static_cast<size_t>(g.width) * static_cast<size_t>(g.rows);
    const bool fits = page->pixels && !page->dc && malloc_usable_size(page->pixels) / sizeof(uint32_t) >= needed;
    if (!fits) {
      BmpFree(page);
      if (!BmpAllocate(page, g.width, g.rows)) return false;
    }
    page->width = g.width;
    page->height = g.rows;
    page->colorClass = BmpClassBilevel;
    return true;
  });
}

int SFFPagesReadBits(SFFPageReader* reader, PageSamples* bits) {
  return ReadNextPage(reader, BitsRows{bits}, [bits](const PageGeometry& g) {
    free(bits->text);
    bits->text = nullptr;
    return PageSamplesAllocate(bits, g.width, g.rows) == 1;
  });
}

const char* SFFEndingText(int ending) {
  switch (ending) {
    case SFFEndOfDocument: return "end of document";
    case SFFEndNoEndHeader: return "data ends without the end of document";
    case SFFEndBadPageHeader: return "a page header that cannot be read";
    default: return "data cut inside a page";
  }
}

int SFFRead(Bmp** pages, const uint8_t* data, uint32_t length) {
  if (!pages) return -1;
  *pages = nullptr;
  SFFPageReader reader;
  int count = SFFPagesOpen(&reader, data, length);
  if (count <= 0) return count;
  Bmp* array = static_cast<Bmp*>(calloc(size_t(count), sizeof(Bmp)));
  int read = 0;
  int64_t bytes = 0;
  bool overBound = false;
  if (array) {
    // Pages beyond the document's raster bound are not read, as pages beyond the memory.
    for (; read < count; ++read) {
      PageGeometry g;
      SFFPageReader next = reader;
      if (NextPageGeometry(&next, &g)) bytes += int64_t{g.width} * g.rows * int64_t{sizeof(uint32_t)};
      if (bytes > BmpMaxDocumentRasterBytes) {
        overBound = true;
        break;
      }
      if (!SFFPagesRead(&reader, &array[read])) break;
    }
  }
  if (read < count)
    LogPrintf("SFFRead: %d of %d pages read: %s", read, count,
              overBound ? "the pages would exceed the memory bound of a document" : "out of memory");
  if (read == 0) {
    free(array);
    array = nullptr;
  }
  *pages = array;
  return read;
}
