// Page pixels as image samples for the document writers (the PDF files and the print
// jobs): the colour class of a picture and its rows packed as 1-bit, 8-bit gray or
// 24-bit RGB samples, compressed with zlib.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <array>

#include "platform/text_render.h"

// The byte with the low eight bits of v in the opposite order (bit 0 becomes bit 7):
// a row mask gathered lowest pixel first turned into packed pixels, first one highest.
inline uint8_t RasterBitReversed(int v) {
  static constexpr auto kTable = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) t[i] |= static_cast<uint8_t>(0x80 >> b);
    return t;
  }();
  return kTable[v & 0xFF];
}

// Eight bytes at once, each with its bits in the opposite order (as RasterBitReversed).
inline uint64_t RasterBitsReversedInBytes(uint64_t v) {
  v = (v >> 1 & 0x5555555555555555u) | (v & 0x5555555555555555u) << 1;
  v = (v >> 2 & 0x3333333333333333u) | (v & 0x3333333333333333u) << 2;
  return (v >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (v & 0x0F0F0F0F0F0F0F0Fu) << 4;
}

// Colour classes of a picture (the same numbers as the page raster's classes).
enum {
  RasterBilevel = 0,  // black and white: 1 bit per pixel
  RasterGray = 1,     // gray levels: the green byte
  RasterColor = 2,    // red, green, blue
};

// The class of count pixels in a row: 2 when any pixel's blue, green and red differ;
// else 1 when any colour byte lies in 5..250; else 0.
int RasterPixelsClass(const uint32_t* pixels, size_t count);
// One row of width pixels of a black-and-white picture packed one bit per pixel, most
// significant first, 1 = white: a pixel is black when its colour bytes are at most 4
// (what the class counts as black), so near-black stays black. out is overwritten.
void RasterPackBilevelRow(const uint32_t* row, size_t width, uint8_t* out);
// One row as one byte per pixel: its green byte.
void RasterPackGrayRow(const uint32_t* row, size_t width, uint8_t* out);
// One row as red, green, blue bytes.
void RasterPackColorRow(const uint32_t* row, size_t width, uint8_t* out);

// The bytes of one row of width pixels packed as colorClass requires: one bit a pixel
// padded to whole bytes, one byte, or three.
size_t RasterRowBytes(size_t width, int colorClass);
// One row packed as colorClass requires, by the three routines above; every byte of
// out (RasterRowBytes of them) is written.
void RasterPackRow(const uint32_t* row, size_t width, int colorClass, uint8_t* out);

// The class of the top left width x height part of source: 2 when any pixel's blue,
// green and red differ; else 1 when any colour byte lies in 5..250; else 0 (also for
// an empty part or null pixels).
int RasterColorClass(const DrawSurface* source, int width, int height);

// Packs the top left width x height part of source as colorClass requires, rows from
// the top: class 0 one bit per pixel as RasterPackBilevelRow packs it, rows padded to
// whole bytes; class 1 the green byte; class 2 red, green,
// blue. Compresses the samples with zlib at level 6 into a new heap block in *data (the
// caller frees it) and returns its size. 0 with *data null for an empty part, null
// pixels, short memory or a failed compression.
uint32_t RasterCompressSamples(uint8_t** data, const DrawSurface* source, int width, int height, int colorClass);
