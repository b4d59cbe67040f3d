// Helpers shared by the fax document routines: reading and releasing page arrays.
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

int FaxReadTiffFile(Bmp** pages, const char* path, const char* missingFormat) {
  *pages = nullptr;
  if (!path) return 0;
  if (!FileExists(path)) {
    LogPrintf(missingFormat, path);
    return 0;
  }
  int count = TIFFRead(pages, path);
  if (count <= 0 || !*pages) {
    FaxPagesFree(*pages, count > 0 ? count : 0);
    *pages = nullptr;
    return 0;
  }
  return count;
}
