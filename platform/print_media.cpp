// Media sizes as page metrics: hundredths of millimetres turned into device pixels of
// the layout and into PDF points.
#include "platform/print_media.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr double kHundredthsOfMmPerInch = 2540.0;
constexpr double kPointsPerInch = 72.0;

// Rounded to the nearest dot, in 64 bits: any int32 value times the dots per inch fits.
int32_t ToDots(int32_t hundredthsOfMm) {
  constexpr int64_t kPerInch = static_cast<int64_t>(kHundredthsOfMmPerInch);
  return static_cast<int32_t>((int64_t{hundredthsOfMm} * PrintDotsPerInch + kPerInch / 2) / kPerInch);
}

}  // namespace

PrintMedia PrintMediaA4() {
  PrintMedia media = {};
  strcpy(media.name, "iso_a4_210x297mm");
  media.width = 21000;
  media.length = 29700;
  return media;
}

bool PrintMediaUsable(const PrintMedia& m) {
  auto sideFits = [](int32_t side) { return side >= PrintMediaMinSide && side <= PrintMediaMaxSide; };
  return sideFits(m.width) && sideFits(m.length) && m.left >= 0 && m.right >= 0 && m.top >= 0 && m.bottom >= 0 &&
         int64_t{m.width} - m.left - m.right >= PrintMediaMinPrintable &&
         int64_t{m.length} - m.top - m.bottom >= PrintMediaMinPrintable;
}

PrinterMetrics PrintMediaMetrics(const PrintMedia& media) {
  PrinterMetrics m = {};
  m.physicalWidth = ToDots(media.width);
  m.physicalHeight = ToDots(media.length);
  m.physicalOffsetX = ToDots(media.left);
  m.physicalOffsetY = ToDots(media.top);
  m.printableWidth = m.physicalWidth - m.physicalOffsetX - ToDots(media.right);
  return m;
}

double PrintMediaPoints(int32_t hundredthsOfMm) { return hundredthsOfMm * kPointsPerInch / kHundredthsOfMmPerInch; }

double PrintDotsToPoints(double dots) { return dots * kPointsPerInch / PrintDotsPerInch; }
