// A black-and-white page held as its bits instead of a raster (a thirty-second of its
// memory), and that page fitted to the fax page without the fitted pixels being held:
// the writers take its rows one at a time, made from the bits by the same plan and the
// same integer arithmetic as BmpFit uses on the raster of the same pixels, so that they
// write the same bytes as from that raster.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "fax/bmp.h"

struct PageSamples {
  uint8_t* data = nullptr;  // PageMemoryTake block of capacity bytes, kept from page to page
  size_t capacity = 0;
  int32_t width = 0, height = 0;
  // One bit a pixel, 1 = white, the first pixel in the high bit, rows top down and
  // padded with 0 bits to whole bytes.
  size_t rowBytes = 0;
  char* text = nullptr;  // heap copy of the page description, or null
};

// Sizes the bits for a width x height page, keeping the block when it is large enough;
// the bytes are left unset. 1, or 0 for a bad size or short memory (the samples are
// then empty).
int PageSamplesAllocate(PageSamples* samples, int width, int height);
// Makes the block hold at least bytes (bytes of several pages' bits to come, so that
// it is taken once for them), replacing it when it is smaller; the samples are then
// empty until PageSamplesAllocate. 1, or 0 on short memory (the samples are then empty,
// with no block).
int PageSamplesReserve(PageSamples* samples, int64_t bytes);
// Releases the block and the text; the samples are empty afterwards.
void PageSamplesFree(PageSamples* samples);
inline const uint8_t* PageSamplesRow(const PageSamples* samples, int y) {
  return samples->data + static_cast<size_t>(y) * samples->rowBytes;
}
inline uint8_t* PageSamplesRow(PageSamples* samples, int y) {
  return samples->data + static_cast<size_t>(y) * samples->rowBytes;
}

// The page fitted to width x height as BmpFit fits its raster: BmpClassBilevel (rows of
// bits as PageSamples holds them) unless it has to be shrunk, then BmpClassGray (rows
// of one byte a pixel, blue, green and red alike in the raster).
struct FittedPage {
  const PageSamples* page = nullptr;
  int width = 0, height = 0, colorClass = BmpClassBilevel;
  size_t rowBytes = 0;
  int contentWidth = 0, contentHeight = 0, x0 = 0, y0 = 0;  // where the page's content goes
  bool shrink = false;
  // The fitted rows made once (FittedPageMakeSamples), rowBytes each, top down; or null,
  // when each reader makes them as it takes them.
  const uint8_t* samples = nullptr;
};
void FittedPagePlan(FittedPage* fitted, const PageSamples* page, int width, int height);
// The fitted page's rows all at once, when they lie one after another in memory (made
// once, or the page's own rows); else null.
const uint8_t* FittedPageContiguous(const FittedPage* fitted);
// Makes the fitted rows once for every writer of the page, into *block (a PageMemoryTake
// block of *capacity bytes, kept when large enough, else replaced; release it with
// PageMemoryRelease(*block, *capacity)) and sets
// fitted->samples. Nothing is made for a page whose rows are its own rows. 1, or 0 on
// short memory (the rows are then made by each reader).
int FittedPageMakeSamples(FittedPage* fitted, uint8_t** block, size_t* capacity);
// The page as it is, not fitted: its own size and rows.
void FittedPageAsIs(FittedPage* fitted, const PageSamples* page);

// The rows of a fitted page made one at a time (each reader of the page has its own).
struct FittedRows {
  const FittedPage* fitted = nullptr;
  std::vector<uint8_t> row, white;
  std::vector<size_t> colStart;  // the shrink's column boxes, their divisors and owners
  std::vector<uint64_t> colDiv;
  std::vector<uint32_t> colOf, sums;
  // Boxes of at most eight columns: where their bits lie and what each count of white
  // pixels in them takes from a white sum.
  struct NarrowBox {
    uint32_t at;     // byte of the box's first pixel
    uint16_t mask;   // the box's bits once the two bytes from at are shifted left by shift
    uint8_t shift, width;
  };
  std::vector<NarrowBox> narrow;
  std::vector<uint8_t> loss;  // [width * 9 + white pixels]: 255 less the box's average
  // Runs of output columns that are one source column each (the source columns one
  // after another), taken eight at a time; the wider columns one by one.
  struct CopyRun {
    uint32_t column, count, source;
  };
  std::vector<CopyRun> copyRuns;
  std::vector<uint32_t> wideColumns;
  std::vector<uint8_t> source;       // a source row with a spare byte behind it
  std::vector<uint8_t> whiteSource;  // a white source row
};
// 1, or 0 on short memory.
int FittedRowsBegin(FittedRows* rows, const FittedPage* fitted);
// Row y (0 = top) of the fitted page, rowBytes bytes valid until the next call.
const uint8_t* FittedRowsRow(FittedRows* rows, int y);
// Row y as raster pixels (width of them): BmpBlack or BmpWhite, or gray with blue,
// green and red alike, alpha 255 (what the fitted raster holds).
void FittedRowsPixels(FittedRows* rows, int y, uint32_t* out);

// Each byte of a row of bits as the values of its eight pixels, the first in the high
// bit: 255 for a 1 bit, 0 for a 0 bit.
inline constexpr auto kBitPixelValues = [] {
  std::array<std::array<uint32_t, 8>, 256> t{};
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k) t[v][k] = (v >> (7 - k)) & 1 ? 255u : 0u;
  return t;
}();
