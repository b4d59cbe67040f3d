// Colour class and packed, compressed samples of a picture's top left part; the rows
// of a surface are stored bottom-up, so image row y is read from height - 1 - y.
#include "platform/raster_samples.h"

#include <emmintrin.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>

namespace {

// Sorts 32-bit pixels into black-and-white, gray or colour, packs rows in the matching layout and
// deflates the result. RasterColorClass and RasterCompressSamples both check the requested part
// before they reach its rows through ImageRow. The class comes from the caller and is not tested
// against the pixels when packing, so a colour picture passed as gray keeps only its green bytes.
// RasterRowBytes and RasterPackRow must agree on the layout, since one sizes the buffer that the
// other fills.
constexpr int kCompressionLevel = 6;

bool PartIsUsable(const DrawSurface* source, int width, int height) {
  return source && source->pixels && width >= 1 && height >= 1 && width <= source->width &&
         height <= source->height;
}

// In a surface 10 rows high, image row 0 is stored row 9. y must lie below the surface height,
// which PartIsUsable ensures for its callers; a negative difference would become a huge offset.
const uint32_t* ImageRow(const DrawSurface* source, int y) {
  return source->pixels + static_cast<size_t>(source->height - 1 - y) * static_cast<size_t>(source->width);
}

}  // namespace

// Colour ends the scan at once, but gray is settled only at the end, because a later pixel may
// still be coloured. A count of 0 gives RasterBilevel.
int RasterPixelsClass(const uint32_t* pixels, size_t count) {
  // Four pixels at a time: gray when blue ^ green and green ^ red are 0; a colour byte
  // in 5..250 when it lies between its clamps (alpha is cleared, and 0 is outside).
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF), low16 = _mm_set1_epi32(0xFFFF), zero = _mm_setzero_si128();
  const __m128i five = _mm_set1_epi8(5), top = _mm_set1_epi8(static_cast<char>(250));
  __m128i inRange = zero;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i p = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)), colour);
    // The low byte becomes blue ^ green and the next green ^ red; the mask drops the third, which
    // is just red. 0x00808080 gives 0x00800000, then 0.
    __m128i differ = _mm_and_si128(_mm_xor_si128(p, _mm_srli_epi32(p, 8)), low16);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(differ, zero)) != 0xFFFF) return RasterColor;
    // SSE2 has no unsigned byte comparison, so max(p, 5) == p stands for p >= 5 and min(p, 250) ==
    // p for p <= 250.
    __m128i within = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(p, five), p), _mm_cmpeq_epi8(_mm_min_epu8(p, top), p));
    inRange = _mm_or_si128(inRange, within);
  }
  int cls = _mm_movemask_epi8(inRange) != 0 ? RasterGray : RasterBilevel;
  for (; i < count; ++i) {
    uint32_t p = pixels[i];
    uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
    if (b != g || g != r) return RasterColor;
    if (b >= 5 && b <= 250) cls = RasterGray;
  }
  return cls;
}

void RasterPackBilevelRow(const uint32_t* row, size_t width, uint8_t* out) {
  // The pixels of a black-and-white picture are gray, so the blue byte tells them apart.
  const __m128i blue = _mm_set1_epi32(0xFF), four = _mm_set1_epi32(4);
  size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), blue);
    __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4)), blue);
    // Each comparison fills a lane with ones or zeros and its sign bit is gathered: a gives bits 0
    // to 3, b bits 4 to 7.
    int white = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(a, four))) |
                _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(b, four))) << 4;
    out[x >> 3] = RasterBitReversed(white);
  }
  // For a width of 10 the last byte holds pixels 8 and 9 in its top two bits, and the six padding
  // bits stay 0.
  if (x < width) {
    uint8_t last = 0;
    for (size_t k = 0; x + k < width; ++k)
      if ((row[x + k] & 0xFFu) > 4) last |= static_cast<uint8_t>(0x80u >> k);
    out[x >> 3] = last;
  }
}

void RasterPackGrayRow(const uint32_t* row, size_t width, uint8_t* out) {
  const __m128i low = _mm_set1_epi32(0xFF);
  size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i* p = reinterpret_cast<const __m128i*>(row + x);
    __m128i a = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p), 8), low);
    __m128i b = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p + 1), 8), low);
    __m128i c = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p + 2), 8), low);
    __m128i d = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p + 3), 8), low);
    // Both packs saturate, but lanes of 0..255 pass through unchanged and in order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  }
  for (; x < width; ++x) out[x] = static_cast<uint8_t>(row[x] >> 8);
}

void RasterPackColorRow(const uint32_t* row, size_t width, uint8_t* out) {
  for (size_t x = 0; x < width; ++x) {
    out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
    out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
    out[3 * x + 2] = static_cast<uint8_t>(row[x]);
  }
}

size_t RasterRowBytes(size_t width, int colorClass) {
  return colorClass == RasterBilevel ? (width + 7) / 8 : colorClass == RasterGray ? width : width * 3;
}

void RasterPackRow(const uint32_t* row, size_t width, int colorClass, uint8_t* out) {
  if (colorClass == RasterBilevel) {
    RasterPackBilevelRow(row, width, out);
  } else if (colorClass == RasterGray) {
    RasterPackGrayRow(row, width, out);
  } else {
    RasterPackColorRow(row, width, out);
  }
}

// At full width the run starts at image row height - 1, which has the lowest address of the part.
int RasterColorClass(const DrawSurface* source, int width, int height) {
  if (!PartIsUsable(source, width, height)) return RasterBilevel;
  // A whole surface is one run of pixels; a part is looked at row by row.
  if (width == source->width)
    return RasterPixelsClass(ImageRow(source, height - 1), static_cast<size_t>(width) * static_cast<size_t>(height));
  int cls = RasterBilevel;
  // The classes rise from 0 to 2, so the maximum merges the rows, and colour cannot be exceeded.
  for (int y = 0; y < height && cls != RasterColor; ++y)
    cls = std::max(cls, RasterPixelsClass(ImageRow(source, y), static_cast<size_t>(width)));
  return cls;
}

uint32_t RasterCompressSamples(uint8_t** data, const DrawSurface* source, int width, int height, int colorClass) {
  // Cleared before the checks, so that each failing return leaves the caller a null pointer.
  if (data) *data = nullptr;
  if (!data || !PartIsUsable(source, width, height)) return 0;
  size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  size_t rowBytes = RasterRowBytes(w, colorClass);
  size_t sampleSize = rowBytes * h;
  uint8_t* samples = static_cast<uint8_t*>(malloc(sampleSize));
  if (!samples) return 0;
  for (size_t y = 0; y < h; ++y)
    RasterPackRow(ImageRow(source, static_cast<int>(y)), w, colorClass, samples + y * rowBytes);
  // packedSize goes in as the buffer's capacity, enough for the worst case, and comes back as the
  // compressed length.
  uLongf packedSize = compressBound(static_cast<uLong>(sampleSize));
  uint8_t* packed = static_cast<uint8_t*>(malloc(packedSize));
  // A failed allocation becomes an error code, so both failures share the cleanup below; free
  // accepts null.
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
