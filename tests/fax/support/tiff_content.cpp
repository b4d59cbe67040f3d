// The pages of a TIFF file read through the library: their tags and decoded strips.
#include "tests/fax/support/tiff_content.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <tiffio.h>

std::vector<uint8_t> TiffPagesContent(const std::string& path) {
  // Not mapped: the library reads a mapped file's strips in place where it can and then
  // fails on the next page's strip that it has to read into its buffer.
  TIFF* tif = TIFFOpen(path.c_str(), "rm");
  EXPECT_TRUE(tif) << path;
  if (!tif) return {};
  std::vector<uint8_t> out;
  auto put = [&out](const void* p, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  do {
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 0, compression = 0, photometric = 0, fill = 0;
    char* text = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
    for (uint32_t v : {w, h, uint32_t(bits), uint32_t(spp), uint32_t(compression), uint32_t(photometric), uint32_t(fill)})
      put(&v, sizeof v);
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text) put(text, strlen(text) + 1);
    std::vector<uint8_t> strip(size_t(TIFFStripSize(tif)));
    for (uint32_t k = 0; k < TIFFNumberOfStrips(tif); ++k) {
      tmsize_t n = TIFFReadEncodedStrip(tif, k, strip.data(), tmsize_t(strip.size()));
      EXPECT_GE(n, 0) << path;
      if (n > 0) put(strip.data(), size_t(n));
    }
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return out;
}

std::string TiffTagsWithoutStrips(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  EXPECT_TRUE(tif) << path;
  FILE* text = tmpfile();
  if (!tif || !text) {
    if (tif) TIFFClose(tif);
    if (text) fclose(text);
    return "";
  }
  do TIFFPrintDirectory(tif, text, 0);
  while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  rewind(text);
  std::string out;
  char line[4096];
  while (fgets(line, sizeof line, text))
    if (strncmp(line, "TIFF Directory at offset", 24) != 0) out += line;
  fclose(text);
  return out;
}
