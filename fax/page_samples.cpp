// Packed page samples: allocation, rows as raster pixels and the fit of a
// black-and-white page to the fax page. The fit follows BmpFitTo step by step (the same
// plan, the same box averages in the same integer arithmetic), so the fitted samples
// are exactly the pixels of the fitted raster.
#include "fax/page_samples.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <vector>

#include "common/log.h"
#include "fax/bmp_fit_plan.h"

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

// The box-filter shrink of BmpShrink on a black-and-white page into gray content rows
// of the fitted page at (x0, y0). BmpShrink works on the raster's rows, which are
// stored bottom up: output row k (from the bottom) averages the source rows k*h/nh ..
// (k+1)*h/nh - 1 counted from the bottom, each row first averaged over the columns of
// each output column. Every pixel is gray, so one average serves blue, green and red,
// and a column of white paper averages to 255: each sum starts as that of white rows
// and only the columns with black pixels are looked at.
bool ShrinkInto(const PageSamples* page, int nw, int nh, PageSamples* fitted, int x0, int y0) {
  const size_t w = static_cast<size_t>(page->width), h = static_cast<size_t>(page->height);
  const size_t outWidth = static_cast<size_t>(nw);
  std::vector<size_t> colStart;
  std::vector<uint64_t> colDiv;
  std::vector<uint32_t> colOf, sums;
  try {
    colStart.resize(outWidth + 1);
    colDiv.resize(outWidth);
    colOf.resize(w);
    sums.resize(outWidth);
  } catch (...) {
    return false;
  }
  for (size_t j = 0; j <= outWidth; ++j) colStart[j] = j * w / outWidth;
  for (size_t j = 0; j < outWidth; ++j) {
    colDiv[j] = BmpDivMultiplier(static_cast<uint32_t>(colStart[j + 1] - colStart[j]));
    for (size_t x = colStart[j]; x < colStart[j + 1]; ++x) colOf[x] = static_cast<uint32_t>(j);
  }
  const size_t rowBytes = page->rowBytes;
  // The last byte of a white row (its padding bits are 0).
  const uint8_t lastWhite = static_cast<uint8_t>(w % 8 ? 0xFF00 >> (w % 8) : 0xFF);
  for (size_t k = 0; k < static_cast<size_t>(nh); ++k) {
    size_t r0 = k * h / static_cast<size_t>(nh), r1 = (k + 1) * h / static_cast<size_t>(nh);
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
          std::fill(sums.begin() + first, sums.begin() + last + 1, whiteSum);
          lo = first;
          hi = last;
        } else {
          if (first < lo) std::fill(sums.begin() + first, sums.begin() + lo, whiteSum), lo = first;
          if (last > hi) std::fill(sums.begin() + hi + 1, sums.begin() + last + 1, whiteSum), hi = last;
        }
        for (size_t j = first; j <= last; ++j) {
          uint32_t white = 0;
          for (size_t c = colStart[j]; c < colStart[j + 1]; ++c) white += (bits[c >> 3] >> (7 - (c & 7))) & 1;
          sums[j] -= 255 - BmpDivBy(255 * white, colDiv[j]);
        }
        next = last + 1;
      }
    }
    // The other columns average to white, which the fitted page holds already.
    uint64_t rowDiv = BmpDivMultiplier(static_cast<uint32_t>(r1 - r0));
    uint8_t* out = PageSamplesRow(fitted, y0 + nh - 1 - static_cast<int>(k)) + x0;
    for (size_t j = lo; j <= hi; ++j) out[j] = static_cast<uint8_t>(BmpDivBy(sums[j], rowDiv));
  }
  return true;
}

// A block of size bytes. A gray fax page (4 MB) is written in full right after it is
// allocated: a block of 2 MB and more starts on a 2 MB boundary and is backed with 2 MB
// pages where the system offers them, which saves the faults of a thousand small pages
// (the advice is a hint the system may ignore).
uint8_t* AllocateBlock(size_t size) {
  constexpr size_t kLargePage = size_t{2} << 20;
  if (size < kLargePage) return static_cast<uint8_t*>(malloc(size));
  void* block = nullptr;
  if (posix_memalign(&block, kLargePage, size) != 0) return nullptr;
  madvise(block, size & ~(kLargePage - 1), MADV_HUGEPAGE);
  return static_cast<uint8_t*>(block);
}

}  // namespace

int PageSamplesAllocate(PageSamples* samples, int width, int height, int colorClass) {
  if (width < 1 || height < 1 || width > BmpMaxSide || height > BmpMaxSide ||
      (colorClass != BmpClassBilevel && colorClass != BmpClassGray)) {
    PageSamplesFree(samples);
    return 0;
  }
  size_t rowBytes = colorClass == BmpClassBilevel ? (static_cast<size_t>(width) + 7) / 8 : static_cast<size_t>(width);
  size_t size = rowBytes * static_cast<size_t>(height);
  if (size > samples->capacity) {
    free(samples->data);
    samples->data = AllocateBlock(size);
    samples->capacity = samples->data ? size : 0;
    if (!samples->data) {
      PageSamplesFree(samples);
      return 0;
    }
  }
  samples->width = width;
  samples->height = height;
  samples->colorClass = colorClass;
  samples->rowBytes = rowBytes;
  return 1;
}

void PageSamplesFree(PageSamples* samples) {
  free(samples->data);
  free(samples->text);
  *samples = PageSamples{};
}

void PageSamplesPixels(const PageSamples* samples, int y, uint32_t* out) {
  const uint8_t* row = PageSamplesRow(samples, y);
  const size_t width = static_cast<size_t>(samples->width);
  if (samples->colorClass == BmpClassGray) {
    for (size_t x = 0; x < width; ++x) out[x] = 0xFF000000u | row[x] * 0x010101u;
  } else {
    for (size_t x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? BmpWhite : BmpBlack;
  }
}

namespace {

BmpFitPlan PlanFit(const PageSamples* page, int width, int height) {
  return BmpPlanFit(page->width, page->height, width, height,
                    [page, height] { return WhiteBottomRows(page, page->height - height); });
}

}  // namespace

size_t PageSamplesFitBytes(const PageSamples* page, int width, int height) {
  if (!page->data || width < 1 || height < 1) return 0;
  const BmpFitPlan plan = PlanFit(page, width, height);
  const size_t w = static_cast<size_t>(plan.width), h = static_cast<size_t>(plan.height);
  return plan.shrink ? w * h : (w + 7) / 8 * h;
}

int PageSamplesFit(PageSamples* page, int width, int height, PageSamples* fitted) {
  if (!page->data || page->colorClass != BmpClassBilevel || width < 1 || height < 1) return 0;
  const BmpFitPlan plan = PlanFit(page, width, height);
  width = plan.width;
  height = plan.height;
  const int contentWidth = std::min(plan.contentWidth, width), contentHeight = std::min(plan.contentHeight, height);
  const int x0 = (width - contentWidth) / 2, y0 = (height - contentHeight) / 2;
  const int colorClass = BmpFittedClass(BmpClassBilevel, plan.shrink);
  if (!PageSamplesAllocate(fitted, width, height, colorClass)) {
    LogPrintf("BmpInit: out of memory error");
    return 0;
  }
  free(fitted->text);
  fitted->text = page->text;
  page->text = nullptr;
  if (plan.shrink) {
    memset(fitted->data, 255, fitted->rowBytes * static_cast<size_t>(height));
    if (!ShrinkInto(page, contentWidth, contentHeight, fitted, x0, y0)) {
      LogPrintf("BmpInit: out of memory error");
      return 0;
    }
    return 1;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = PageSamplesRow(fitted, y);
    if (y < y0 || y >= y0 + contentHeight)
      WhiteBitsRow(row, width);
    else
      PlaceBits(PageSamplesRow(page, y - y0), contentWidth, row, width, x0);
  }
  return 1;
}
