// Page pixels as image samples for the document writers (the PDF files and the print
// jobs): the colour class of a picture and its rows packed as 1-bit, 8-bit gray or
// 24-bit RGB samples, compressed with zlib.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/text_render.h"

// Colour classes of a picture (the same numbers as the page raster's classes).
enum {
  RasterBilevel = 0,  // black and white: 1 bit per pixel
  RasterGray = 1,     // gray levels: the green byte
  RasterColor = 2,    // red, green, blue
};

// The class of the top left width x height part of source: 2 when any pixel's blue,
// green and red differ; else 1 when any colour byte lies in 5..250; else 0 (also for
// an empty part or null pixels).
int RasterColorClass(const DrawSurface* source, int width, int height);

// Packs the top left width x height part of source as colorClass requires, rows from
// the top: class 0 one bit per pixel, most significant first, 1 = white (colour bytes
// not all 0), rows padded to whole bytes; class 1 the green byte; class 2 red, green,
// blue. Compresses the samples with zlib at level 6 into a new heap block in *data (the
// caller frees it) and returns its size. 0 with *data null for an empty part, null
// pixels, short memory or a failed compression.
uint32_t RasterCompressSamples(uint8_t** data, const DrawSurface* source, int width, int height, int colorClass);
