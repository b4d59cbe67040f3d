// Media sizes as page metrics: hundredths of millimetres turned into device pixels of
// the layout and into PDF points.
#include "platform/print_media.h"

#include <string.h>

namespace {

constexpr double kHundredthsOfMmPerInch = 2540.0;
constexpr double kPointsPerInch = 72.0;

int32_t ToDots(int32_t hundredthsOfMm) {
  return static_cast<int32_t>(hundredthsOfMm * PrintDotsPerInch / kHundredthsOfMmPerInch + 0.5);
}

}  // namespace

PrintMedia PrintMediaA4() {
  PrintMedia media = {};
  strcpy(media.name, "iso_a4_210x297mm");
  media.width = 21000;
  media.length = 29700;
  return media;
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
