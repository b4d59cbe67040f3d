// Reading TIFF pages through libtiff's RGBA interface into page rasters. Page sizes are
// checked before anything is allocated for them.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fax/tiff_io.h"
#include "fax/tiff_open.h"

namespace {

constexpr int TiffMaxFirstPage = 268435455;

void FreePages(Bmp* pages, int count) {
  for (int i = 0; i < count; ++i) BmpFree(&pages[i]);
  free(pages);
}

// Colour class from bits per sample x samples per pixel.
int ClassOfSampleBits(int bits) {
  if (bits == 8) return BmpClassGray;
  if (bits >= 24) return BmpClassColor;
  return BmpClassBilevel;
}

// Reads the current directory as one more page of *array (*count pages so far).
// 0 on success, else the result code.
int ReadCurrentPage(TIFF* tif, const char* path, Bmp** array, int* count) {
  char message[1024] = "";
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif, 1, message)) {
    TIFFErrorExtR(tif, path, "%s", message);
    return TIFFReadRefused;
  }
  uint32_t width = image.width, height = image.height;
  int sampleBits = image.bitspersample * image.samplesperpixel;
  if (width < 1 || height < 1 || width > uint32_t(BmpMaxSide) || height > uint32_t(BmpMaxSide)) {
    TIFFRGBAImageEnd(&image);
    return TIFFReadNoMemory;
  }
  size_t pixelCount = size_t{width} * height;
  uint32_t* raster = static_cast<uint32_t*>(_TIFFmalloc(static_cast<tmsize_t>(pixelCount * sizeof(uint32_t))));
  if (!raster) {
    TIFFRGBAImageEnd(&image);
    return TIFFReadNoMemory;
  }
  int rc = 0;
  Bmp* grown = nullptr;
  if (!TIFFRGBAImageGet(&image, raster, width, height)) {
    rc = TIFFReadRenderFailed;
  } else if (!(grown = static_cast<Bmp*>(realloc(*array, (*count + 1) * sizeof(Bmp))))) {
    rc = TIFFReadNoMemory;
  } else {
    *array = grown;
    Bmp* page = &grown[*count];
    if (!BmpInit(page, int(width), int(height), 0)) {
      rc = TIFFReadNoMemory;
    } else {
      char* description = nullptr;
      if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description) page->text = strdup(description);
      // The RGBA raster starts with the bottom row, as the page's memory does.
      for (size_t i = 0; i < pixelCount; ++i) page->pixels[i] = PixelSwapRB(raster[i]);
      page->colorClass = ClassOfSampleBits(sampleBits);
      ++*count;
    }
  }
  _TIFFfree(raster);
  TIFFRGBAImageEnd(&image);
  return rc;
}

}  // namespace

uint32_t PixelSwapRB(uint32_t pixel) { return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFF) | ((pixel & 0xFF) << 16); }

uint32_t PixelGrayAverage(uint32_t pixel) { return ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) / 3; }

int TIFFReadEx(Bmp** pages, const char* path, int first, int count) {
  if (first < 1 || first > TiffMaxFirstPage) first = 1;
  if (!pages || !path) return TIFFReadBadArgument;
  TIFF* tif = TiffOpenWithHandlers(path, "r", 1);
  if (!tif) return TIFFReadOpenFailed;
  *pages = nullptr;
  const int64_t end = count <= 0 ? INT64_MAX : int64_t{first} + count;
  Bmp* array = nullptr;
  int read = 0;
  for (int64_t d = 1; d < end; ++d) {
    if (d >= first) {
      int rc = ReadCurrentPage(tif, path, &array, &read);
      if (rc != 0) {
        FreePages(array, read);
        TIFFClose(tif);
        return rc;
      }
    }
    if (!TIFFReadDirectory(tif)) break;
  }
  TIFFClose(tif);
  *pages = array;
  return read;
}

int TIFFRead(Bmp** pages, const char* path) { return TIFFReadEx(pages, path, 1, 0); }

int TIFFPageCount(const char* path) {
  if (!path) return 0;
  // Messages of a damaged file are dropped by the file's own handlers; the process-wide
  // ones are neither used nor changed.
  TIFF* tif = TiffOpenWithHandlers(path, "r", 0);
  if (!tif) return 0;
  int count = 1;
  while (TIFFReadDirectory(tif)) ++count;
  TIFFClose(tif);
  return count;
}
