// Helpers shared by the fax document routines: releasing a reader's page array and
// passing a document held in memory through a temporary file.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "fax/bmp.h"
#include "fax/tiff_pages.h"

// BmpFree of every page, then frees the array (nothing for null).
void FaxPagesFree(Bmp* pages, int count);
// Writes the bytes into a new temporary file with the extension and closes it; its
// path goes into name (size bytes). 1, or 0 when the file could not be created or
// written (nothing is left behind then).
int FaxWriteTempFile(const uint8_t* data, int32_t length, const char* extension, char* name, size_t size);
// Logs why a document of count pages is beyond its bound (document_bound.h): "fax
// error: document too large (more than <FaxMaxDocumentPages> pages)" when count is above
// the page bound (a walk that stopped there knows no more), else "fax error: document
// too large (<count> pages)".
void FaxLogDocumentTooLarge(int count);
// Logs why a TIFF document is refused: a TIFFRead* code about page (from 1) of a
// document of count pages, as "fax error: ..." naming the page.
void FaxLogTiffRefusal(int code, int page, int count);
// Opens the TIFF file for reading page by page: 1 with the reader open on at least one
// page; 0 for a missing file (logs missingFormat with the path), a file without pages,
// or one that is damaged or too large (logged by FaxLogTiffRefusal).
int FaxOpenTiffPages(TIFFPageReader* reader, const char* path, const char* missingFormat);
// Reads every page of the open reader in turn into one reused page and hands it to
// take (which returns 1 to go on); closes the reader. 1 when every page was read and
// taken; 0 (a failed read logged) otherwise.
template <class TakeFn>
int FaxForEachTiffPage(TIFFPageReader* reader, TakeFn&& take) {
  Bmp page{};
  int ok = 1;
  for (int i = 0; ok && i < reader->count; ++i) {
    int rc = TIFFPagesRead(reader, &page);
    if (rc != 0) FaxLogTiffRefusal(rc, reader->badPage, reader->count);
    ok = rc == 0 && take(&page);
  }
  BmpFree(&page);
  TIFFPagesClose(reader);
  return ok;
}
