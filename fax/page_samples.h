// A page held as packed samples instead of a raster: black and white at one bit a
// pixel or gray at one byte a pixel, rows top down. A black-and-white fax page takes a
// thirty-second of its raster's memory this way (a quarter once shrunk to gray), and the
// writers take from it the same rows they take from the raster of the same pixels.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "fax/bmp.h"

struct PageSamples {
  uint8_t* data = nullptr;  // heap block of capacity bytes, kept from page to page
  size_t capacity = 0;
  int32_t width = 0, height = 0;
  // BmpClassBilevel: one bit a pixel, 1 = white, the first pixel in the high bit, rows
  // padded with 0 bits to whole bytes; BmpClassGray: one byte a pixel.
  int32_t colorClass = BmpClassBilevel;
  size_t rowBytes = 0;
  char* text = nullptr;  // heap copy of the page description, or null
};

// Sizes the samples for a width x height page of the class (BmpClassBilevel or
// BmpClassGray), keeping the block when it is large enough; the bytes are left unset.
// 1, or 0 for a bad size or class or short memory (the samples are then empty).
int PageSamplesAllocate(PageSamples* samples, int width, int height, int colorClass);
// Releases the block and the text; the samples are empty afterwards.
void PageSamplesFree(PageSamples* samples);
inline const uint8_t* PageSamplesRow(const PageSamples* samples, int y) {
  return samples->data + static_cast<size_t>(y) * samples->rowBytes;
}
inline uint8_t* PageSamplesRow(PageSamples* samples, int y) {
  return samples->data + static_cast<size_t>(y) * samples->rowBytes;
}
// Row y as raster pixels (width of them): BmpBlack or BmpWhite, or gray with blue,
// green and red alike, alpha 255 (what the page's raster holds).
void PageSamplesPixels(const PageSamples* samples, int y, uint32_t* out);
// Fits a black-and-white page to width x height into *fitted (its block kept when large
// enough): the pixels, class and text that BmpFit gives the raster of the same page (a
// shrunk page becomes gray). The page's text moves to the fitted page. 1, or 0 on short
// memory (logged as BmpFit logs it).
int PageSamplesFit(PageSamples* page, int width, int height, PageSamples* fitted);
// The bytes the fitted samples of PageSamplesFit take.
size_t PageSamplesFitBytes(const PageSamples* page, int width, int height);
