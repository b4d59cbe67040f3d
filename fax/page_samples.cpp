// Black-and-white page bits and the rows of the page fitted to the fax page. The fit
// follows BmpFitTo step by step (the same plan, the same box averages in the same
// integer arithmetic), so the fitted rows are exactly those of the fitted raster.
#include "fax/page_samples.h"

#include <stdlib.h>
#include <string.h>

#include <array>
#include <vector>

#include "fax/bmp_fit_plan.h"
#include "fax/page_memory.h"

namespace {

// True when the first width pixels of the row of bits are white.
bool BitsRowWhite(const uint8_t* bits, int width) {
  int whole = width / 8;
  for (int i = 0; i < whole; ++i)
    if (bits[i] != 0xFF) return false;
  if (width % 8 == 0) return true;
  uint8_t mask = static_cast<uint8_t>(0xFF00 >> (width % 8));
  return (bits[whole] & mask) == mask;
}

// All-white bottom rows of the page, counted up to at most limit.
int WhiteBottomRows(const PageSamples* page, int limit) {
  int rows = 0;
  for (int y = page->height - 1; y >= 0 && rows < limit; --y, ++rows)
    if (!BitsRowWhite(PageSamplesRow(page, y), page->width)) break;
  return rows;
}

// A row of bits white over its width, its padding 0.
void WhiteBitsRow(uint8_t* row, int width) {
  memset(row, 0xFF, static_cast<size_t>(width) / 8);
  if (width % 8) row[width / 8] = static_cast<uint8_t>(0xFF00 >> (width % 8));
}

// Copies count pixels of bits (from pixel 0, padding 0) into the row at pixel x0 over a
// row that is white outside them.
void PlaceBits(const uint8_t* src, int count, uint8_t* row, int width, int x0) {
  const size_t bytes = static_cast<size_t>(count + 7) / 8;
  const int shift = x0 % 8;
  uint8_t* at = row + x0 / 8;
  memset(row, 0, static_cast<size_t>(width + 7) / 8);
  if (shift == 0) {
    memcpy(at, src, bytes);
  } else {
    for (size_t i = 0; i < bytes; ++i) {
      at[i] |= static_cast<uint8_t>(src[i] >> shift);
      if (x0 + 8 * static_cast<int>(i) + 8 - shift < width) at[i + 1] |= static_cast<uint8_t>(src[i] << (8 - shift));
    }
  }
  // Clear what lies behind the content, then white around it.
  for (int x = x0 + count; x < ((x0 + count + 7) & ~7) && x < width; ++x) row[x >> 3] &= ~(0x80 >> (x & 7));
  for (int x = 0; x < x0; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  for (int x = x0 + count; x < width; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// The 1 bits of every byte value.
constexpr auto kOnes = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b) t[v] += (v >> b) & 1;
  return t;
}();

// What one source row takes from the sum of output column j: 255 less the row's share of
// white in the column's box, the box's pixels taken from the two bytes that a box of up
// to eight lies in, those of a wider box counted a byte at a time. A byte behind the
// row's rowBytes counts as black (0).
uint32_t ColumnLoss(const FittedRows& rows, size_t j, const uint8_t* bits, size_t rowBytes) {
  const FittedRows::NarrowBox& box = rows.narrow[j];
  if (box.width) {
    const uint32_t pair = static_cast<uint32_t>(bits[box.at]) << 8 | (box.at + 1 < rowBytes ? bits[box.at + 1] : 0);
    const uint32_t inBox = (pair << box.shift) & box.mask;
    return rows.loss[box.width * 9u + kOnes[inBox >> 8] + kOnes[inBox & 0xFF]];
  }
  size_t c = rows.colStart[j];
  const size_t end = rows.colStart[j + 1];
  uint32_t white = 0;
  for (; c < end && (c & 7); ++c) white += (bits[c >> 3] >> (7 - (c & 7))) & 1;
  for (; c + 8 <= end; c += 8) white += kOnes[bits[c >> 3]];
  for (; c < end; ++c) white += (bits[c >> 3] >> (7 - (c & 7))) & 1;
  return 255 - static_cast<uint32_t>(BmpDivBy(255 * white, rows.colDiv[j]));
}

// Row k of the shrunk content, counted from the bottom as BmpShrink counts the raster's
// rows (stored bottom up), into out (content width bytes, 255 beforehand): it averages
// the source rows k*h/nh .. (k+1)*h/nh - 1 counted from the bottom, each row first
// averaged over the columns of each output column. Every pixel is gray, so one average
// serves blue, green and red, and a column of white paper averages to 255 (what out
// holds): only the columns with black pixels are looked at, their sums starting as
// those of white rows.
void ShrinkRow(FittedRows* rows, size_t k, uint8_t* out) {
  const FittedPage* f = rows->fitted;
  const PageSamples* page = f->page;
  const size_t w = static_cast<size_t>(page->width), h = static_cast<size_t>(page->height);
  const size_t nh = static_cast<size_t>(f->contentHeight);
  const uint32_t* colOf = rows->colOf.data();
  uint32_t* sums = rows->sums.data();
  const size_t rowBytes = page->rowBytes;
  // The last byte of a white row (its padding bits are 0).
  const uint8_t lastWhite = static_cast<uint8_t>(w % 8 ? 0xFF00 >> (w % 8) : 0xFF);
  const size_t r0 = k * h / nh, r1 = (k + 1) * h / nh;
  const uint32_t whiteSum = static_cast<uint32_t>(255 * (r1 - r0));
  size_t lo = 1, hi = 0;  // the columns with black pixels, none yet
  for (size_t r = r0; r < r1; ++r) {
    const uint8_t* bits = PageSamplesRow(page, static_cast<int>(h - 1 - r));
    size_t next = 0;  // the first output column not yet looked at in this row
    for (size_t i = 0; i < rowBytes; ++i) {
      if (bits[i] == (i + 1 == rowBytes ? lastWhite : 0xFF)) continue;
      const size_t first = std::max<size_t>(next, colOf[8 * i]), last = colOf[std::min(8 * i + 7, w - 1)];
      // The sums of [lo, hi] are set; columns added to it start as white.
      if (lo > hi) {
        std::fill(sums + first, sums + last + 1, whiteSum);
        lo = first;
        hi = last;
      } else {
        if (first < lo) std::fill(sums + first, sums + lo, whiteSum), lo = first;
        if (last > hi) std::fill(sums + hi + 1, sums + last + 1, whiteSum), hi = last;
      }
      for (size_t j = first; j <= last; ++j) sums[j] -= ColumnLoss(*rows, j, bits, rowBytes);
      next = last + 1;
    }
  }
  // The other columns average to white.
  const uint64_t rowDiv = BmpDivMultiplier(static_cast<uint32_t>(r1 - r0));
  for (size_t j = lo; j <= hi; ++j) out[j] = static_cast<uint8_t>(BmpDivBy(sums[j], rowDiv));
}

// Takes one source row that is not white from the output columns' sums: the runs of
// one-column boxes eight pixels at a time, skipping eight white ones at once, then the
// wider boxes one by one. bits has a spare byte behind the row.
void TakeSourceRow(FittedRows* rows, const uint8_t* bits) {
  uint32_t* sums = rows->sums.data();
  for (const FittedRows::CopyRun& run : rows->copyRuns) {
    uint32_t* s = sums + run.column;
    for (uint32_t t = 0; t < run.count; t += 8) {
      const uint32_t c = run.source + t;
      const uint32_t pair = static_cast<uint32_t>(bits[c >> 3]) << 8 | bits[(c >> 3) + 1];
      // Pixels behind the run count as white (sums has room for a last run's eight).
      const uint32_t white = (((pair << (c & 7)) >> 8) & 0xFFu) | (0xFFu >> std::min<uint32_t>(8, run.count - t));
      if (white == 0xFF) continue;
      // What each of the eight takes from its one-column box's sum: 255 for black.
      const uint32_t* loss = kBitPixelValues[~white & 0xFFu].data();
      for (int k = 0; k < 8; ++k) s[t + k] -= loss[k];
    }
  }
  // bits has a spare byte behind the row: every box's second byte is in it.
  for (const uint32_t j : rows->wideColumns) sums[j] -= ColumnLoss(*rows, j, bits, SIZE_MAX);
}

// ShrinkRow for pages whose boxes are mostly one column wide (a page shrunk a little):
// the same sums, taken row by row rather than byte by byte.
void ShrinkRowByRuns(FittedRows* rows, size_t k, uint8_t* out) {
  const FittedPage* f = rows->fitted;
  const PageSamples* page = f->page;
  const size_t h = static_cast<size_t>(page->height), nh = static_cast<size_t>(f->contentHeight);
  const size_t nw = static_cast<size_t>(f->contentWidth), rowBytes = page->rowBytes;
  const size_t r0 = k * h / nh, r1 = (k + 1) * h / nh;
  const uint8_t* white = rows->whiteSource.data();
  uint8_t* source = rows->source.data();
  uint32_t* sums = rows->sums.data();
  bool inked = false;
  for (size_t r = r0; r < r1; ++r) {
    const uint8_t* bits = PageSamplesRow(page, static_cast<int>(h - 1 - r));
    if (memcmp(bits, white, rowBytes) == 0) continue;
    if (!inked) std::fill(sums, sums + nw, static_cast<uint32_t>(255 * (r1 - r0)));
    inked = true;
    memcpy(source, bits, rowBytes);
    TakeSourceRow(rows, source);
  }
  if (!inked) return;  // white, as out holds
  const uint32_t n = static_cast<uint32_t>(r1 - r0);
  if (n == 1) {
    for (size_t j = 0; j < nw; ++j) out[j] = static_cast<uint8_t>(sums[j]);
  } else if (n == 2) {
    for (size_t j = 0; j < nw; ++j) out[j] = static_cast<uint8_t>(sums[j] >> 1);
  } else {
    const uint64_t rowDiv = BmpDivMultiplier(n);
    for (size_t j = 0; j < nw; ++j) out[j] = static_cast<uint8_t>(BmpDivBy(sums[j], rowDiv));
  }
}

// Row contentRow (0 = top) of the shrunk content into out, which holds white.
void ShrinkContentRow(FittedRows* rows, int contentRow, uint8_t* out) {
  // A shrunk picture's rows are counted from the bottom.
  const size_t k = static_cast<size_t>(rows->fitted->contentHeight - 1 - contentRow);
  if (rows->copyRuns.empty())
    ShrinkRow(rows, k, out);
  else
    ShrinkRowByRuns(rows, k, out);
}

}  // namespace

void FittedPagePlan(FittedPage* fitted, const PageSamples* page, int width, int height) {
  const BmpFitPlan plan = BmpPlanFit(page->width, page->height, width, height,
                                     [page, height] { return WhiteBottomRows(page, page->height - height); });
  *fitted = FittedPage{};
  fitted->page = page;
  fitted->width = plan.width;
  fitted->height = plan.height;
  fitted->colorClass = BmpFittedClass(BmpClassBilevel, plan.shrink);
  fitted->rowBytes = plan.shrink ? static_cast<size_t>(plan.width) : (static_cast<size_t>(plan.width) + 7) / 8;
  fitted->contentWidth = std::min(plan.contentWidth, plan.width);
  fitted->contentHeight = std::min(plan.contentHeight, plan.height);
  fitted->x0 = (plan.width - fitted->contentWidth) / 2;
  fitted->y0 = (plan.height - fitted->contentHeight) / 2;
  fitted->shrink = plan.shrink;
}

void FittedPageAsIs(FittedPage* fitted, const PageSamples* page) {
  *fitted = FittedPage{};
  fitted->page = page;
  fitted->width = fitted->contentWidth = page->width;
  fitted->height = fitted->contentHeight = page->height;
  fitted->rowBytes = page->rowBytes;
}

int FittedRowsBegin(FittedRows* rows, const FittedPage* fitted) {
  rows->fitted = fitted;
  const size_t w = static_cast<size_t>(fitted->page->width), nw = static_cast<size_t>(fitted->contentWidth);
  try {
    rows->row.assign(fitted->rowBytes, 0);
    rows->white.assign(fitted->rowBytes, 255);
    if (fitted->shrink) {
      rows->colStart.resize(nw + 1);
      rows->colDiv.resize(nw);
      rows->colOf.resize(w);
      rows->sums.resize(nw + 8);
      rows->narrow.resize(nw);
      rows->loss.resize(9 * 9);
      rows->copyRuns.clear();
      rows->wideColumns.clear();
    }
  } catch (...) {
    return 0;
  }
  if (!fitted->shrink) {
    WhiteBitsRow(rows->white.data(), fitted->width);
    return 1;
  }
  // Output column j averages source columns colStart[j] .. colStart[j+1]-1.
  for (size_t j = 0; j <= nw; ++j) rows->colStart[j] = j * w / nw;
  for (size_t j = 0; j < nw; ++j) {
    rows->colDiv[j] = BmpDivMultiplier(static_cast<uint32_t>(rows->colStart[j + 1] - rows->colStart[j]));
    for (size_t x = rows->colStart[j]; x < rows->colStart[j + 1]; ++x) rows->colOf[x] = static_cast<uint32_t>(j);
    const size_t c0 = rows->colStart[j], n = rows->colStart[j + 1] - c0;
    FittedRows::NarrowBox& box = rows->narrow[j];
    box = {};  // width 0: a wider box, counted pixel by pixel
    if (n <= 8) {
      box.at = static_cast<uint32_t>(c0 >> 3);
      box.shift = static_cast<uint8_t>(c0 & 7);
      box.mask = static_cast<uint16_t>(0xFFFFu << (16 - n));
      box.width = static_cast<uint8_t>(n);
    }
  }
  for (uint32_t n = 1; n <= 8; ++n)
    for (uint32_t white = 0; white <= n; ++white)
      rows->loss[n * 9 + white] = static_cast<uint8_t>(255 - BmpDivBy(255 * white, BmpDivMultiplier(n)));
  // A page shrunk a little has most boxes one column wide: it is shrunk row by row,
  // in runs of such columns. Others keep to the inked bytes of each row.
  size_t single = 0;
  for (size_t j = 0; j < nw; ++j) single += rows->colStart[j + 1] - rows->colStart[j] == 1;
  if (2 * single < nw) return 1;
  const size_t rowBytes = fitted->page->rowBytes;
  try {
    for (size_t j = 0; j < nw; ++j) {
      if (rows->colStart[j + 1] - rows->colStart[j] > 1) {
        rows->wideColumns.push_back(static_cast<uint32_t>(j));
      } else if (!rows->copyRuns.empty() &&
                 rows->copyRuns.back().column + rows->copyRuns.back().count == static_cast<uint32_t>(j)) {
        ++rows->copyRuns.back().count;
      } else {
        rows->copyRuns.push_back({static_cast<uint32_t>(j), 1, static_cast<uint32_t>(rows->colStart[j])});
      }
    }
    rows->source.assign(rowBytes + 1, 0);
    rows->whiteSource.assign(rowBytes, 0);
  } catch (...) {
    return 0;
  }
  WhiteBitsRow(rows->whiteSource.data(), static_cast<int>(w));
  return 1;
}

const uint8_t* FittedRowsRow(FittedRows* rows, int y) {
  const FittedPage* f = rows->fitted;
  if (f->samples) return f->samples + static_cast<size_t>(y) * f->rowBytes;
  if (y < f->y0 || y >= f->y0 + f->contentHeight) return rows->white.data();
  const int contentRow = y - f->y0;
  if (f->shrink) {
    uint8_t* out = rows->row.data();
    memset(out, 255, f->rowBytes);
    ShrinkContentRow(rows, contentRow, out + f->x0);
    return out;
  }
  const uint8_t* source = PageSamplesRow(f->page, contentRow);
  if (f->x0 == 0 && f->contentWidth == f->width) return source;  // the page's own row
  PlaceBits(source, f->contentWidth, rows->row.data(), f->width, f->x0);
  return rows->row.data();
}

void FittedRowsPixels(FittedRows* rows, int y, uint32_t* out) {
  const uint8_t* row = FittedRowsRow(rows, y);
  const size_t width = static_cast<size_t>(rows->fitted->width);
  if (rows->fitted->colorClass == BmpClassGray) {
    for (size_t x = 0; x < width; ++x) out[x] = 0xFF000000u | row[x] * 0x010101u;
  } else {
    for (size_t x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? BmpWhite : BmpBlack;
  }
}

const uint8_t* FittedPageContiguous(const FittedPage* f) {
  if (f->samples) return f->samples;
  const PageSamples* page = f->page;
  const bool own = !f->shrink && f->x0 == 0 && f->y0 == 0 && f->contentWidth == f->width &&
                   f->contentHeight == f->height && page && page->rowBytes == f->rowBytes && page->height >= f->height;
  return own ? page->data : nullptr;
}

int FittedPageMakeSamples(FittedPage* fitted, uint8_t** block, size_t* capacity) {
  if (FittedPageContiguous(fitted)) return 1;
  const size_t size = fitted->rowBytes * static_cast<size_t>(fitted->height);
  if (size > *capacity || !*block) {
    PageMemoryRelease(*block, *capacity);
    *capacity = 0;
    *block = PageMemoryTake(size, true);
    if (!*block) return 0;
    *capacity = size;
  }
  FittedRows rows;
  if (!FittedRowsBegin(&rows, fitted)) return 0;
  for (int y = 0; y < fitted->height; ++y) {
    uint8_t* out = *block + static_cast<size_t>(y) * fitted->rowBytes;
    const int contentRow = y - fitted->y0;
    if (fitted->shrink && contentRow >= 0 && contentRow < fitted->contentHeight) {
      // Shrunk straight into the block.
      memset(out, 255, fitted->rowBytes);
      ShrinkContentRow(&rows, contentRow, out + fitted->x0);
    } else {
      memcpy(out, FittedRowsRow(&rows, y), fitted->rowBytes);
    }
  }
  fitted->samples = *block;
  return 1;
}
