// Helpers shared by the fax document routines: releasing page arrays and opening TIFF
// files for reading page by page.
#include "fax/fax_pages.h"

#include <stdlib.h>

#include "common/files.h"
#include "common/log.h"
#include "fax/tiff_io.h"

void FaxPagesFree(Bmp* pages, int count) {
  if (!pages) return;
  for (int i = 0; i < count; ++i) BmpFree(&pages[i]);
  free(pages);
}

int FaxOpenTiffPages(TIFFPageReader* reader, const char* path, const char* missingFormat) {
  if (!path) return 0;
  if (!FileExists(path)) {
    LogPrintf(missingFormat, path);
    return 0;
  }
  int rc = TIFFPagesOpen(reader, path, 1, 0);
  if (rc != 0 && rc != TIFFReadOpenFailed) FaxLogTiffRefusal(rc, reader->badPage, reader->count);
  if (rc == 0 && reader->count > 0) return 1;
  TIFFPagesClose(reader);
  return 0;
}
