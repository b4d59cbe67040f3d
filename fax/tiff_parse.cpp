// TIFF documents held in memory: written to a temporary file, read with TIFFReadEx,
// and every page fitted to the fax page.
#include <stdio.h>
#include <unistd.h>

#include "common/files.h"
#include "common/log.h"
#include "fax/tiff_io.h"

namespace {

constexpr int FaxFitWidth = 1728;
constexpr int FaxFitHeight = 2338;

}  // namespace

// Returns the number of pages, or 0 for every failure. When the file could not be written or
// opened, *pages is left untouched, so use it only after a positive result.
int TIFFParseEx(Bmp** pages, const uint8_t* data, int length, int first, int count) {
  char name[4096];
  FILE* file = FileCreateTemp(name, sizeof name, "tif");
  if (!file) {
    LogPrintf("error: TIFFParse: can't create temporary file");
    return 0;
  }
  size_t wanted = data && length > 0 ? static_cast<size_t>(length) : 0;
  size_t written = wanted ? fwrite(data, 1, wanted, file) : 0;
  // fclose writes out what stdio still buffers, so a full disk may show only here; TIFFReadEx then
  // reopens the file by name.
  int closed = fclose(file) == 0;
  int result = written == wanted && closed ? TIFFReadEx(pages, name, first, count) : TIFFReadOpenFailed;
  unlink(name);
  if (result < 0) {
    LogPrintf("error: TIFFParse: bad format");
    return 0;
  }
  if (result == 0) {
    LogPrintf("error: TIFFParse: bad or no content");
    return 0;
  }
  for (int i = 0; i < result; ++i) BmpFit(&(*pages)[i], FaxFitWidth, FaxFitHeight);
  return result;
}

// Starts at page 1; count 0 means all pages.
int TIFFParse(Bmp** pages, const uint8_t* data, int length) { return TIFFParseEx(pages, data, length, 1, 0); }
