// Raster operations on whole pages: error-diffusion dithering to black and white, the
// box-filter shrink and fitting a page to the fax page size. These run over every
// fax page, so they are single passes with integer arithmetic.
#include <emmintrin.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "common/log.h"
#include "fax/bmp.h"
#include "fax/bmp_fit_plan.h"

namespace {

// True when the colour bytes of all n pixels are 255 (the average of white is white:
// floor(255 k / k) is 255 for every box width k).
inline bool AllWhite(const uint32_t* p, size_t n) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), colour);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, colour)) != 0xFFFF) return false;
  }
  for (; i < n; ++i)
    if ((p[i] & 0xFFFFFFu) != 0xFFFFFFu) return false;
  return true;
}

// True when the blue, green and red bytes of each of the n pixels are one value (every
// pixel of a black-and-white or gray page): their averages are then that of green.
inline bool AllGray(const uint32_t* p, size_t n) {
  const __m128i low = _mm_set1_epi32(0xFF);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), low);
    __m128i same = _mm_and_si128(_mm_cmpeq_epi32(g, _mm_and_si128(v, low)),
                                 _mm_cmpeq_epi32(g, _mm_and_si128(_mm_srli_epi32(v, 16), low)));
    if (_mm_movemask_epi8(same) != 0xFFFF) return false;
  }
  for (; i < n; ++i) {
    uint32_t v = p[i], g = (v >> 8) & 0xFF;
    if ((v & 0xFF) != g || ((v >> 16) & 0xFF) != g) return false;
  }
  return true;
}

}  // namespace

void BmpDitherRow(uint32_t* row, size_t width) {
  int e = 0;
  for (size_t x = 0; x < width; ++x) {
    uint32_t p = row[x];
    uint32_t c = p & 0xFFFFFFu;
    // Pure white (luma 255) and pure black (luma 0) keep their colour and leave the
    // carried error as it was, since it always lies within -127..127.
    if (c == 0xFFFFFFu || c == 0) continue;
    int luma = static_cast<int>((77 * ((c >> 16) & 0xFF) + 153 * ((c >> 8) & 0xFF) + 26 * (c & 0xFF)) >> 8);
    int v = luma + e;
    if (v >= 128) {
      row[x] = p | 0xFFFFFFu;
      e = v - 255;
    } else {
      row[x] = p & 0xFF000000u;
      e = v;
    }
  }
}

Bmp* BmpDither(Bmp* bmp) {
  if (!bmp || !bmp->pixels) return bmp;
  size_t width = static_cast<size_t>(bmp->width);
  for (int k = 0; k < bmp->height; ++k) BmpDitherRow(bmp->pixels + static_cast<size_t>(k) * width, width);
  return bmp;
}

int BmpShrink(Bmp* bmp, int newWidth, int newHeight) {
  if (!bmp || !bmp->pixels || newWidth < 1 || newHeight < 1) return 0;
  if (newWidth > bmp->width || newHeight > bmp->height) return 0;
  const size_t w = static_cast<size_t>(bmp->width), h = static_cast<size_t>(bmp->height);
  const size_t nw = static_cast<size_t>(newWidth), nh = static_cast<size_t>(newHeight);

  // Output column j averages source columns colStart[j] .. colStart[j+1]-1; output
  // row k (in memory order, bottom first) averages the rows k*h/nh .. (k+1)*h/nh-1.
  size_t* colStart = static_cast<size_t*>(malloc((nw + 1) * sizeof(size_t)));
  uint64_t* colDiv = static_cast<uint64_t*>(malloc(nw * sizeof(uint64_t)));
  uint32_t* sums = static_cast<uint32_t*>(malloc(nw * 3 * sizeof(uint32_t)));
  if (!colStart || !colDiv || !sums) {
    free(colStart);
    free(colDiv);
    free(sums);
    LogPrintf("BmpInit: out of memory error");
    return 0;
  }
  for (size_t j = 0; j <= nw; ++j) colStart[j] = j * w / nw;
  for (size_t j = 0; j < nw; ++j) colDiv[j] = BmpDivMultiplier(static_cast<uint32_t>(colStart[j + 1] - colStart[j]));

  uint32_t* pixels = bmp->pixels;
  for (size_t k = 0; k < nh; ++k) {
    size_t r0 = k * h / nh, r1 = (k + 1) * h / nh;
    memset(sums, 0, nw * 3 * sizeof(uint32_t));
    for (size_t r = r0; r < r1; ++r) {
      const uint32_t* row = pixels + r * w;
      uint32_t* s = sums;
      size_t j = 0;
      while (j < nw) {
        // Eight output columns whose source pixels are all white add 255 each: most of a
        // fax page is white paper.
        if (j + 8 <= nw && AllWhite(row + colStart[j], colStart[j + 8] - colStart[j])) {
          for (size_t k = 0; k < 24; ++k) s[k] += 255;
          s += 24;
          j += 8;
          continue;
        }
        // Eight gray output columns: one average serves blue, green and red.
        if (j + 8 <= nw && AllGray(row + colStart[j], colStart[j + 8] - colStart[j])) {
          for (size_t end = j + 8; j < end; ++j, s += 3) {
            uint32_t g = 0;
            for (size_t c = colStart[j]; c < colStart[j + 1]; ++c) g += (row[c] >> 8) & 0xFF;
            uint32_t v = BmpDivBy(g, colDiv[j]);
            s[0] += v;
            s[1] += v;
            s[2] += v;
          }
          continue;
        }
        for (size_t end = std::min(j + 8, nw); j < end; ++j, s += 3) {
          uint32_t b = 0, g = 0, red = 0;
          for (size_t c = colStart[j]; c < colStart[j + 1]; ++c) {
            uint32_t p = row[c];
            b += p & 0xFF;
            g += (p >> 8) & 0xFF;
            red += (p >> 16) & 0xFF;
          }
          s[0] += BmpDivBy(b, colDiv[j]);
          s[1] += BmpDivBy(g, colDiv[j]);
          s[2] += BmpDivBy(red, colDiv[j]);
        }
      }
    }
    // Rows below r0 are already consumed, so output row k (k <= r0) may be overwritten.
    uint64_t rowDiv = BmpDivMultiplier(static_cast<uint32_t>(r1 - r0));
    uint32_t* out = pixels + k * w;
    const uint32_t* s = sums;
    for (size_t j = 0; j < nw; ++j, s += 3)
      out[j] = (out[j] & 0xFF000000u) | (BmpDivBy(s[2], rowDiv) << 16) | (BmpDivBy(s[1], rowDiv) << 8) |
               BmpDivBy(s[0], rowDiv);
  }
  free(colStart);
  free(colDiv);
  free(sums);
  return 1;
}

namespace {

BmpFitPlan PlanFit(const Bmp* bmp, int width, int height) {
  return BmpPlanFit(bmp->width, bmp->height, width, height, [bmp] { return BmpWhiteBottomRows(bmp); });
}

}  // namespace

int BmpFitTo(Bmp* bmp, int width, int height, Bmp* fitted) {
  if (!bmp || !bmp->pixels || !fitted || width < 1 || height < 1) return 0;
  const BmpFitPlan plan = PlanFit(bmp, width, height);
  width = plan.width;
  height = plan.height;
  int contentWidth = plan.contentWidth, contentHeight = plan.contentHeight;
  const bool shrink = plan.shrink;

  free(fitted->text);
  fitted->text = nullptr;
  if (!fitted->pixels || fitted->width != width || fitted->height != height) {
    BmpFree(fitted);
    if (!BmpAllocate(fitted, width, height)) return 0;  // BmpAllocate has logged
  }
  if (shrink && !BmpShrink(bmp, contentWidth, contentHeight)) return 0;
  contentWidth = std::min(contentWidth, width);
  contentHeight = std::min(contentHeight, height);
  int x0 = (width - contentWidth) / 2, y0 = (height - contentHeight) / 2;
  // White around the content, the content copied in.
  if (y0 > 0) std::fill_n(BmpRow(fitted, y0 - 1), static_cast<size_t>(y0) * width, BmpWhite);
  int below = height - y0 - contentHeight;
  if (below > 0) std::fill_n(BmpRow(fitted, height - 1), static_cast<size_t>(below) * width, BmpWhite);
  for (int y = 0; y < contentHeight; ++y) {
    // A shrunk picture sits in the first rows of the block, bottom row first.
    const uint32_t* src = shrink ? bmp->pixels + static_cast<size_t>(contentHeight - 1 - y) * bmp->width
                                 : BmpRow(bmp, y);
    uint32_t* row = BmpRow(fitted, y0 + y);
    std::fill_n(row, x0, BmpWhite);
    memcpy(row + x0, src, static_cast<size_t>(contentWidth) * sizeof(uint32_t));
    std::fill_n(row + x0 + contentWidth, width - x0 - contentWidth, BmpWhite);
  }
  fitted->text = bmp->text;
  bmp->text = nullptr;
  fitted->colorClass = BmpFittedClass(bmp->colorClass, shrink);
  return 1;
}

int BmpFitInPlace(Bmp* bmp, int width, int height) {
  if (!bmp || !bmp->pixels || bmp->dc || width < 1 || height < 1) return 0;
  const BmpFitPlan plan = PlanFit(bmp, width, height);
  width = plan.width;
  height = plan.height;
  // The rows keep their length, and the block holds the fitted page.
  if (bmp->width != width || bmp->height < height) return 0;
  if (plan.shrink && !BmpShrink(bmp, plan.contentWidth, plan.contentHeight)) return 0;
  const int contentWidth = std::min(plan.contentWidth, width), contentHeight = std::min(plan.contentHeight, height);
  const int x0 = (width - contentWidth) / 2, y0 = (height - contentHeight) / 2;
  const size_t w = static_cast<size_t>(width);
  uint32_t* pixels = bmp->pixels;
  // Content row y sits in memory row top - y (a shrunk picture in the first rows, bottom
  // row first) and goes to memory row height - 1 - y0 - y: every row moves by the same
  // number of rows, so rows are moved in the order that reads each before it is written.
  const long top = plan.shrink ? contentHeight - 1 : bmp->height - 1;
  const long shift = (height - 1 - y0) - top;
  auto move = [&](int y) {
    uint32_t* row = pixels + static_cast<size_t>(top - y + shift) * w;
    memmove(row + x0, pixels + static_cast<size_t>(top - y) * w, static_cast<size_t>(contentWidth) * sizeof(uint32_t));
    std::fill_n(row, x0, BmpWhite);
    std::fill_n(row + x0 + contentWidth, width - x0 - contentWidth, BmpWhite);
  };
  if (shift > 0) {
    for (int y = 0; y < contentHeight; ++y) move(y);
  } else {
    for (int y = contentHeight - 1; y >= 0; --y) move(y);
  }
  // White above and below the content.
  const int below = height - y0 - contentHeight;
  std::fill_n(pixels, static_cast<size_t>(below) * w, BmpWhite);
  std::fill_n(pixels + static_cast<size_t>(height - y0) * w, static_cast<size_t>(y0) * w, BmpWhite);
  bmp->height = height;
  bmp->colorClass = BmpFittedClass(bmp->colorClass, plan.shrink);
  return 1;
}

void BmpFit(Bmp* bmp, int width, int height) {
  if (!bmp || !bmp->pixels || width < 1 || height < 1) return;
  if (bmp->width == width && bmp->height == height) return;
  Bmp fitted{};
  if (!BmpFitTo(bmp, width, height, &fitted)) {
    BmpFree(&fitted);
    return;
  }
  free(bmp->pixels);
  bmp->dc = nullptr;
  bmp->dib = nullptr;
  bmp->pixels = fitted.pixels;
  bmp->width = fitted.width;
  bmp->height = fitted.height;
  bmp->text = fitted.text;
  bmp->colorClass = fitted.colorClass;
}
