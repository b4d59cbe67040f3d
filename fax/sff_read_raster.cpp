// SFF reader into page rasters: single coded lines and a page's records drawn into a
// raster, the page reader's next page into a raster reused from page to page (rows
// written with stores that bypass the cache), and a whole document into an array of
// rasters; pages beyond the memory bound of a document are not read, and a document
// read short is logged.
#include <emmintrin.h>
#include <limits.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>

#include "common/log.h"
#include "fax/sff.h"
#include "fax/sff_read_pages.h"
#include "fax/sff_row_bits.h"

using namespace sff_read;

namespace {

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

// The bytes of the page raster the reader's next page needs, or 0 when no page follows.
int64_t NextRasterBytes(const SFFPageReader* reader) {
  PageGeometry g;
  SFFPageReader next = *reader;
  if (!next.data || !NextPageGeometry(&next, &g)) return 0;
  return int64_t{g.width} * g.rows * int64_t{sizeof(uint32_t)};
}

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
      bytes += NextRasterBytes(&reader);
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
