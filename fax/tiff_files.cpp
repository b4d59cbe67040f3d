// Whole-file routines over TIFF files: to an SFF document with the logo, to PDF, to a
// PNG preview, the checked whole file, and the page descriptions of a document held in
// memory.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "fax/fax_convert.h"
#include "fax/fax_pages.h"
#include "fax/headline.h"
#include "fax/pdf_writer.h"
#include "fax/png_io.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"

uint8_t* TIFFToSFF(const char* path, int32_t* size, int32_t* pageCount) {
  Bmp* pages = nullptr;
  int count = FaxReadTiffFile(&pages, path, "error: can't open file '%s'");
  if (count <= 0) return nullptr;
  if (pageCount) *pageCount = count;
  LogoOverlay(pages, count);
  for (int i = 0; i < count; ++i) BmpDither(&pages[i]);
  uint32_t documentSize = 0;
  uint8_t* document = SFFWrite(pages, count, &documentSize);
  FaxPagesFree(pages, count);
  if (document && size) *size = static_cast<int32_t>(documentSize);
  return document;
}

uint8_t* TIFFDataToSFF(const uint8_t* data, int32_t length, int32_t* size, int32_t* pageCount) {
  if (!data || length < 1) return nullptr;
  char name[4096];
  if (!FaxWriteTempFile(data, length, "tif", name, sizeof name)) {
    LogPrintf("fax error: can't create temporary file");
    if (pageCount) *pageCount = 0;
    return nullptr;
  }
  uint8_t* document = TIFFToSFF(name, size, pageCount);  // logs a file that went missing
  unlink(name);
  return document;
}

uint8_t* TIFFReadChecked(const char* path, int32_t* size, int32_t* pageCount) {
  if (!path) return nullptr;
  if (!FileExists(path)) {
    LogPrintf("error: can't open <%s>", path);
    return nullptr;
  }
  Bmp* pages = nullptr;
  int count = TIFFRead(&pages, path);
  FaxPagesFree(pages, count > 0 ? count : 0);
  if (pageCount) *pageCount = count;
  if (count <= 0) return nullptr;
  return reinterpret_cast<uint8_t*>(FileReadAll(path, size));
}

int TIFFToPNG(const char* tiffPath, const char* pngPath, int maxWidth, int maxHeight) {
  if (!tiffPath || !pngPath) return 0;
  if (!FileExists(tiffPath)) {
    LogPrintf("error: can't open <%s>", tiffPath);
    return 0;
  }
  Bmp* pages = nullptr;
  int count = TIFFReadEx(&pages, tiffPath, 1, 1);
  if (count <= 0 || !pages) {
    LogPrintf("error: reading TIFF file <%s>: %d", tiffPath, count);
    return 0;
  }
  int written = PNGWriteThumbnail(pngPath, &pages[0], maxWidth, maxHeight);
  FaxPagesFree(pages, count);
  return written;
}

int TIFFToPDF(const char* tiffPath, const char* pdfPath) {
  if (!pdfPath) return 0;
  Bmp* pages = nullptr;
  int count = FaxReadTiffFile(&pages, tiffPath, "error: can't open <%s>");
  if (count <= 0) return 0;
  int written = PDFWriteFile(pdfPath, pages, count);
  FaxPagesFree(pages, count);
  return written;
}

char* TIFFGetDescriptions(const uint8_t* data, int32_t length) {
  if (FaxDataKind(data, length) != FaxDataTIFF) return nullptr;
  char name[4096];
  if (!FaxWriteTempFile(data, length, "tif", name, sizeof name)) return nullptr;
  Bmp* pages = nullptr;
  int count = TIFFRead(&pages, name);
  unlink(name);
  if (count <= 0 || !pages) return nullptr;
  std::string text;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    if (pages[i].text) {
      text += pages[i].text;
      any = true;
    }
  }
  FaxPagesFree(pages, count);
  return any ? StrNDup(text.c_str(), text.size()) : nullptr;
}
