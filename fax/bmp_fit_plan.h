// The arithmetic that fitting a page to the fax page shares between the page raster
// and the packed black-and-white samples of a page: where the content goes, and the
// integer division of the box-filter shrink. Both forms must give the same pixels.
#pragma once
#include <math.h>
#include <stdint.h>

#include <algorithm>

#include "fax/bmp.h"

// floor(n / d) for n < 2^23 and 1 <= d <= 32768 as a multiply and shift:
// m = floor(2^40 / d) + 1 overshoots 1/d by less than 2^-40, which moves n/d by less
// than 2^-17, too little to cross the next integer (at least 1/d >= 2^-15 away).
constexpr int BmpDivShift = 40;
inline uint64_t BmpDivMultiplier(uint32_t d) { return ((uint64_t{1} << BmpDivShift) / d) + 1; }
inline uint32_t BmpDivBy(uint32_t n, uint64_t m) { return static_cast<uint32_t>((n * m) >> BmpDivShift); }

// Where a page's content goes on a W x H page (see BmpFit): its size there and whether
// it has to be shrunk to get it. The target size is clamped to the largest side.
struct BmpFitPlan {
  int width, height, contentWidth, contentHeight;
  bool shrink;
};

// The plan for a page of pageWidth x pageHeight; whiteBottomRows() counts the page's
// all-white bottom rows and is called only when the count decides.
template <class WhiteBottomRows>
BmpFitPlan BmpPlanFit(int pageWidth, int pageHeight, int width, int height, WhiteBottomRows&& whiteBottomRows) {
  BmpFitPlan plan{std::min(width, int(BmpMaxSide)), std::min(height, int(BmpMaxSide)), pageWidth, pageHeight, false};
  width = plan.width;
  height = plan.height;
  if (pageWidth <= width && pageHeight <= height) {
    // fits as it is
  } else if (pageWidth <= width && whiteBottomRows() >= pageHeight - height) {
    plan.contentHeight = height;  // cut off white rows at the bottom
  } else {
    double sx = static_cast<double>(width) / pageWidth;
    double sy = static_cast<double>(height) / pageHeight;
    // The side that sets the scale fills its target exactly (the product in double
    // can fall just short of the whole number); the other side is truncated.
    if (sx <= sy) {
      plan.contentWidth = width;
      plan.contentHeight = static_cast<int>(trunc(sx * pageHeight));
    } else {
      plan.contentHeight = height;
      plan.contentWidth = static_cast<int>(trunc(sy * pageWidth));
    }
    plan.contentWidth = std::max(plan.contentWidth, 1);
    plan.contentHeight = std::max(plan.contentHeight, 1);
    plan.shrink = true;
  }
  return plan;
}

// The class of a fitted page.
inline int BmpFittedClass(int colorClass, bool shrunk) {
  if (!shrunk) return colorClass;
  return (colorClass == BmpClassBilevel || colorClass == BmpClassGray) ? 1 : 2;
}
