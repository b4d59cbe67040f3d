// Whole-file routines over TIFF files: to an SFF document with the logo, to PDF, to a
// PNG preview, the checked whole file, and the page descriptions of a document held in
// memory. Pages are read and used one at a time.
#include <stdio.h>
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
#include "fax/tiff_pages.h"

namespace {

// The document of a spooled SFFDocument read back from its temporary file (which is
// closed and removed); null (logged) when it cannot be completed or read whole.
uint8_t* ReadBackSpool(SFFDocument* document, FILE* spool, const char* name, uint32_t* size) {
  int ok = SFFDocumentEnd(document, size);
  ok = fclose(spool) == 0 && ok;
  int32_t readSize = 0;
  uint8_t* sff = ok ? reinterpret_cast<uint8_t*>(FileReadAll(name, &readSize)) : nullptr;
  unlink(name);
  if (sff && static_cast<uint32_t>(readSize) == *size) return sff;
  free(sff);
  LogPrintf("fax error: can't write or read temporary file <%s>", name);
  return nullptr;
}

}  // namespace

uint8_t* TIFFToSFF(const char* path, int32_t* size, int32_t* pageCount) {
  TIFFPageReader reader;
  if (!FaxOpenTiffPages(&reader, path, "error: can't open file '%s'")) return nullptr;
  const int count = reader.count;
  // The document goes to a temporary file as its pages are coded and is read back whole
  // at the end, so that the coded pages are not held beside the page raster: the memory
  // is that of one page or of the document, whichever is more. Without a temporary
  // file the document is assembled in memory.
  char name[4096];
  FILE* spool = FileCreateTemp(name, sizeof name, "sff");
  Bmp* logo = LogoLoad();
  SFFDocument document;
  SFFDocumentBeginTo(&document, count, spool);
  int ok = FaxForEachTiffPage(&reader, [&document, logo](Bmp* page) {
    LogoBlend(page, logo);
    return SFFDocumentAddPage(&document, page, 1);  // each row dithered as it is coded
  });
  BmpDelete(logo);
  uint32_t documentSize = 0;
  uint8_t* sff = nullptr;
  if (!ok) {
    SFFDocumentAbandon(&document);
  } else if (spool) {
    sff = ReadBackSpool(&document, spool, name, &documentSize);
    spool = nullptr;
  } else {
    sff = SFFDocumentFinish(&document, &documentSize);
  }
  if (spool) {
    fclose(spool);
    unlink(name);
  }
  if (!sff) return nullptr;
  if (pageCount) *pageCount = count;
  if (size) *size = static_cast<int32_t>(documentSize);
  return sff;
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
  // Every page is read once, one at a time, to find the file readable.
  TIFFPageReader reader;
  int rc = TIFFPagesOpen(&reader, path, 1, 0);
  int count = rc == 0 ? reader.count : rc;
  Bmp page{};
  for (int i = 0; rc == 0 && i < reader.count; ++i)
    if ((rc = TIFFPagesRead(&reader, &page)) != 0) count = rc;
  BmpFree(&page);
  TIFFPagesClose(&reader);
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
  TIFFPageReader reader;
  if (!FaxOpenTiffPages(&reader, tiffPath, "error: can't open <%s>")) return 0;
  PDFDocument document;
  if (!PDFDocumentOpen(&document, pdfPath, reader.count)) {
    TIFFPagesClose(&reader);
    return 0;
  }
  if (!FaxForEachTiffPage(&reader, [&document](Bmp* page) { return PDFDocumentAddPage(&document, page); })) {
    PDFDocumentAbandon(&document);
    return 0;
  }
  return PDFDocumentClose(&document);
}

char* TIFFGetDescriptions(const uint8_t* data, int32_t length) {
  if (FaxDataKind(data, length) != FaxDataTIFF) return nullptr;
  char name[4096];
  if (!FaxWriteTempFile(data, length, "tif", name, sizeof name)) return nullptr;
  std::string text;
  bool any = false;
  int index = 0;
  TIFFPageReader reader;
  int ok = TIFFPagesOpen(&reader, name, 1, 0) == 0 && reader.count > 0;
  if (ok) {
    Bmp page{};
    for (; index < reader.count; ++index) {
      if (TIFFPagesRead(&reader, &page) != 0) break;
      if (index > 0) text += ' ';
      if (page.text) {
        text += page.text;
        any = true;
      }
    }
    ok = index == reader.count;
    BmpFree(&page);
  }
  TIFFPagesClose(&reader);
  unlink(name);
  return ok && any ? StrNDup(text.c_str(), text.size()) : nullptr;
}
