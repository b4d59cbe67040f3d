// Self-tests of the fax imaging for a developer at a console: reading speed of a TIFF
// file page by page, and fitting its pages to the fax page.
#include <stdio.h>

#include <string>

#include "fax/fax_convert.h"
#include "fax/fax_pages.h"
#include "fax/pdf_writer.h"
#include "fax/tiff_io.h"
#include "platform/clock.h"

int TIFFReadTest(const char* path) {
  printf("page count = %d\n", TIFFPageCount(path));
  uint64_t start = PlatformTickMs();
  int read = 0, rc = 0;
  for (int page = 1;; ++page) {
    Bmp* pages = nullptr;
    rc = TIFFReadEx(&pages, path, page, 1);
    if (rc <= 0) break;
    FaxPagesFree(pages, rc);
    ++read;
  }
  printf("TIFFReadEx(): %d\n", rc);
  printf("TIFFRead(%dx1) = %.3f\n", read, static_cast<double>(PlatformTickMs() - start) / 1000.0);
  return 1;
}

void FitTest(const char* path) {
  if (!path) return;
  Bmp* pages = nullptr;
  int count = TIFFRead(&pages, path);
  if (count <= 0 || !pages) return;
  for (int i = 0; i < count; ++i) BmpFit(&pages[i], FaxPageWidth, FaxPageHeight);
  TIFFWrite((std::string(path) + ".fit.tif").c_str(), pages, count);
  PDFWriteFile((std::string(path) + ".fit.pdf").c_str(), pages, count);
  FaxPagesFree(pages, count);
}
