// Reading all (or a range of) the pages of a TIFF file into an array of page rasters,
// one page after the other through the page reader.
#include <stdint.h>
#include <stdlib.h>

#include "fax/tiff_io.h"
#include "fax/tiff_open.h"
#include "fax/tiff_pages.h"

namespace {

void FreePages(Bmp* pages, int count) {
  for (int i = 0; i < count; ++i) BmpFree(&pages[i]);
  free(pages);
}

}  // namespace

uint32_t PixelSwapRB(uint32_t pixel) { return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFF) | ((pixel & 0xFF) << 16); }

uint32_t PixelGrayAverage(uint32_t pixel) { return ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) / 3; }

int TIFFReadEx(Bmp** pages, const char* path, int first, int count) {
  if (!pages || !path) return TIFFReadBadArgument;
  TIFFPageReader reader;
  int rc = TIFFPagesOpen(&reader, path, first, count);
  if (rc == TIFFReadOpenFailed) return rc;
  *pages = nullptr;
  if (rc != 0) return rc;
  if (reader.count == 0) {
    TIFFPagesClose(&reader);
    return 0;
  }
  Bmp* array = static_cast<Bmp*>(calloc(size_t(reader.count), sizeof(Bmp)));
  if (!array) {
    TIFFPagesClose(&reader);
    return TIFFReadNoMemory;
  }
  for (int i = 0; i < reader.count; ++i) {
    rc = TIFFPagesRead(&reader, &array[i]);
    if (rc != 0) {
      FreePages(array, i);
      TIFFPagesClose(&reader);
      return rc;
    }
  }
  int read = reader.count;
  TIFFPagesClose(&reader);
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
