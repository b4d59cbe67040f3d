// The tags every one-bit test page sets alike: its size, one sample of one bit, the
// compression and photometric asked for, and the whole page as one strip.
#pragma once
#include <stdint.h>
#include <tiffio.h>

inline void SetBilevelPageTags(TIFF* tif, uint32_t width, uint32_t height, uint16_t compression,
                               uint16_t photometric) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
}
