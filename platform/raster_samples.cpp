// Colour class and packed, compressed samples of a picture's top left part; the rows
// of a surface are stored bottom-up, so image row y is read from height - 1 - y.
#include "platform/raster_samples.h"

#include <stdlib.h>
#include <zlib.h>

namespace {

constexpr int kCompressionLevel = 6;

bool PartIsUsable(const DrawSurface* source, int width, int height) {
  return source && source->pixels && width >= 1 && height >= 1 && width <= source->width &&
         height <= source->height;
}

const uint32_t* ImageRow(const DrawSurface* source, int y) {
  return source->pixels + static_cast<size_t>(source->height - 1 - y) * static_cast<size_t>(source->width);
}

}  // namespace

int RasterColorClass(const DrawSurface* source, int width, int height) {
  if (!PartIsUsable(source, width, height)) return RasterBilevel;
  int cls = RasterBilevel;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = ImageRow(source, y);
    for (int x = 0; x < width; ++x) {
      uint32_t p = row[x];
      uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
      if (b != g || g != r) return RasterColor;
      if (b >= 5 && b <= 250) cls = RasterGray;
    }
  }
  return cls;
}

uint32_t RasterCompressSamples(uint8_t** data, const DrawSurface* source, int width, int height, int colorClass) {
  if (data) *data = nullptr;
  if (!data || !PartIsUsable(source, width, height)) return 0;
  size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  size_t rowBytes = colorClass == RasterBilevel ? (w + 7) / 8 : colorClass == RasterGray ? w : w * 3;
  size_t sampleSize = rowBytes * h;
  uint8_t* samples = static_cast<uint8_t*>(calloc(sampleSize, 1));
  if (!samples) return 0;
  for (size_t y = 0; y < h; ++y) {
    const uint32_t* row = ImageRow(source, static_cast<int>(y));
    uint8_t* out = samples + y * rowBytes;
    if (colorClass == RasterBilevel) {
      for (size_t x = 0; x < w; ++x)
        if (row[x] & 0xFFFFFFu) out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    } else if (colorClass == RasterGray) {
      for (size_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(row[x] >> 8);
    } else {
      for (size_t x = 0; x < w; ++x) {
        out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
        out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(row[x]);
      }
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(sampleSize));
  uint8_t* packed = static_cast<uint8_t*>(malloc(packedSize));
  int rc = packed ? compress2(packed, &packedSize, samples, static_cast<uLong>(sampleSize), kCompressionLevel)
                  : Z_MEM_ERROR;
  free(samples);
  if (rc != Z_OK) {
    free(packed);
    return 0;
  }
  *data = packed;
  return static_cast<uint32_t>(packedSize);
}
