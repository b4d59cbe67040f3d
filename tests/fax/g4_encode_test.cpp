// The Group 4 strips coded from rows of bits must be byte for byte the strips the TIFF
// library codes from the same pixels (TIFFPageCode of the raster), over widths from one
// pixel to beyond the longest make-up code and over content that calls for every mode.
#include "fax/g4_encode.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <random>
#include <vector>

#include "fax/bmp.h"
#include "fax/tiff_io.h"

namespace {

struct Case {
  const char* name;
  int width, height;
  std::function<bool(int x, int y)> black;
};

std::mt19937 gRandom(7);

// Rows of runs of random lengths up to maxRun, each row a little shifted from the one
// above or new, so that the vertical, pass and horizontal modes all occur.
std::function<bool(int, int)> Runs(int width, int height, int maxRun) {
  auto rows = std::make_shared<std::vector<std::vector<bool>>>(size_t(height), std::vector<bool>(size_t(width)));
  for (int y = 0; y < height; ++y) {
    std::vector<bool>& row = (*rows)[size_t(y)];
    if (y > 0 && gRandom() % 3 != 0) {
      const int shift = int(gRandom() % 9) - 4;
      for (int x = 0; x < width; ++x) {
        const int from = std::clamp(x + shift, 0, width - 1);
        row[size_t(x)] = (*rows)[size_t(y - 1)][size_t(from)];
      }
      if (gRandom() % 2) row[gRandom() % unsigned(width)] = !row[gRandom() % unsigned(width)];
      continue;
    }
    bool black = gRandom() % 2;
    for (int x = 0; x < width;) {
      const int run = 1 + int(gRandom() % unsigned(maxRun));
      for (int k = 0; k < run && x < width; ++k, ++x) row[size_t(x)] = black;
      black = !black;
    }
  }
  return [rows](int x, int y) { return bool((*rows)[size_t(y)][size_t(x)]); };
}

TEST(G4Strip, IsTheLibrarysStripOfTheSamePixels) {
  const Case cases[] = {
      {"white page", 1728, 20, [](int, int) { return false; }},
      {"black page", 1728, 20, [](int, int) { return true; }},
      {"one pixel wide", 1, 9, [](int, int y) { return y % 3 == 1; }},
      {"seven wide checkers", 7, 12, [](int x, int y) { return (x + y) % 2 == 0; }},
      {"odd width, black last pixel", 1001, 8, [](int x, int y) { return x == 1000 || (y == 3 && x > 990); }},
      {"black first pixel", 1728, 6, [](int x, int y) { return x == 0 || (y % 2 && x < 3); }},
      {"noise", 1728, 60, [](int, int) { return gRandom() % 2 == 0; }},
      {"short runs shifting", 1728, 200, Runs(1728, 200, 12)},
      {"long runs shifting", 1728, 200, Runs(1728, 200, 900)},
      {"odd width, long runs", 2001, 80, Runs(2001, 80, 2000)},
      {"runs beyond the longest make-up code", 6000, 40, Runs(6000, 40, 5800)},
      {"black run of 2624 and more", 5400, 5,
       [](int x, int y) { return y == 2 ? x >= 3 && x < 3 + 2624 + y : y == 4 ? x > 5 : false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bmp raster;
    ASSERT_EQ(BmpInit(&raster, c.width, c.height, BmpWhite), 1);
    raster.colorClass = BmpClassBilevel;
    const size_t rowBytes = (size_t(c.width) + 7) / 8;
    // Bits as the fitted rows hold them (1 = white), with padding bits of both colours
    // that must not count as pixels.
    std::vector<uint8_t> bits(rowBytes * size_t(c.height), 0);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < int(rowBytes * 8); ++x) {
        if (x < c.width && c.black(x, y))
          BmpSetPixel(&raster, x, y, BmpBlack);
        else if (x < c.width || x % 2)
          bits[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      }
    TIFFCodedPage library;
    ASSERT_EQ(TIFFPageCode(&raster, TIFFDefaultQuality, &library), 1);
    G4Strip strip;
    ASSERT_EQ(G4StripBegin(&strip, c.width), 1);
    for (int y = 0; y < c.height; ++y) ASSERT_EQ(G4StripAddRow(&strip, bits.data() + size_t(y) * rowBytes), 1);
    std::vector<uint8_t> ours;
    ASSERT_EQ(G4StripEnd(&strip, &ours), 1);
    EXPECT_EQ(ours, library.strip);
    BmpFree(&raster);
  }
}

TEST(G4Strip, RefusesAWidthBelowOne) {
  G4Strip strip;
  EXPECT_EQ(G4StripBegin(&strip, 0), 0);
  EXPECT_EQ(G4StripBegin(&strip, -5), 0);
}

}  // namespace
