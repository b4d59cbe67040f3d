// The entry of the fax imaging: a document in memory recognised by its first bytes,
// turned into pages (SFF decoded as it is; TIFF and PDF through temporary files and
// fitted to the fax page) and written as the wanted files beside a base path.
#include "fax/fax_convert.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "fax/fax_pages.h"
#include "fax/pdf_writer.h"
#include "fax/png_io.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"

namespace {

// The working path of the written files: the old platform's path limit.
constexpr size_t kWorkPathSize = 260;
// Resolution handed to the PDF converter, dots per inch.
constexpr int kPdfResolution = 200;

// Reads the TIFF file's pages and fits each to the fax page. The page count, or 0 after
// logging a bad or empty file.
int ReadFittedTiff(Bmp** pages, const char* path) {
  int count = TIFFRead(pages, path);
  if (count < 0) {
    LogPrintf("fax error: bad TIFF format");
    return 0;
  }
  if (count == 0 || !*pages) {
    LogPrintf("fax error: can't parse TIFF content or no content");
    return 0;
  }
  for (int i = 0; i < count; ++i) BmpFit(&(*pages)[i], FaxPageWidth, FaxPageHeight);
  return count;
}

int PagesFromTiffData(Bmp** pages, const uint8_t* data, int32_t length) {
  char name[4096];
  if (!FaxWriteTempFile(data, length, "tif", name, sizeof name)) {
    LogPrintf("fax error: can't create temporary file");
    return 0;
  }
  int count = ReadFittedTiff(pages, name);
  unlink(name);
  return count;
}

int PagesFromPdfData(Bmp** pages, const uint8_t* data, int32_t length) {
  if (!FaxPdfSupported()) {
    LogPrintf("fax error: no PDF support");
    return 0;
  }
  char pdfName[4096], tiffName[4096];
  if (!FaxWriteTempFile(data, length, "pdf", pdfName, sizeof pdfName)) {
    LogPrintf("fax error: can't create temporary file");
    return 0;
  }
  StrLCopy(tiffName, pdfName, sizeof tiffName);
  PathSetExtension(tiffName, sizeof tiffName, ".tif");
  int rc = FaxPdfToTiff(tiffName, pdfName, kPdfResolution);
  unlink(pdfName);
  if (rc != 0) {
    LogPrintf("fax error: can't convert PDF to TIFF (error %d)", rc);
    unlink(tiffName);  // whatever the converter left half-written
    return 0;
  }
  int count = ReadFittedTiff(pages, tiffName);
  unlink(tiffName);
  return count;
}

int PagesFromSffData(Bmp** pages, const uint8_t* data, int32_t length) {
  int count = SFFRead(pages, data, static_cast<uint32_t>(length));
  if (count < 0) {
    LogPrintf("fax error: bad SFF format");
    return 0;
  }
  if (count == 0 || !*pages) {
    LogPrintf("fax error: can't parse SFF content or no content");
    return 0;
  }
  return count;
}

// The base path with the extension of one format bit, within the working path's size;
// false (logged) when it does not fit, so that no file lands at a cut name.
bool FilePathFor(char* path, const char* basePath, FaxFormatMask bit) {
  const char* extension = FaxFormatExtension(bit);
  StrLCopy(path, basePath, kWorkPathSize);
  PathSetExtension(path, kWorkPathSize, extension);
  if (strlen(basePath) >= kWorkPathSize || !StrEndsWith(path, extension)) {
    LogPrintf("fax error: path too long <%s>", basePath);
    return false;
  }
  return true;
}

// The pages as an SFF file, each page that is not black and white coded from a
// dithered copy (the SFF coder takes only pure black as ink); 1 when written.
int WriteDitheredSff(const char* path, const Bmp* pages, int count) {
  SFFDocument document;
  SFFDocumentBegin(&document, count);
  for (int i = 0; i < count; ++i)
    SFFDocumentAddPage(&document, &pages[i], pages[i].colorClass != BmpClassBilevel);
  uint32_t size = 0;
  uint8_t* sff = SFFDocumentFinish(&document, &size);
  int ok = sff && FileWriteAll(path, sff, size);
  free(sff);
  return ok;
}

}  // namespace

int FaxDataKind(const uint8_t* data, int32_t length) {
  if (!data || length < 4) return FaxDataOther;
  if (memcmp(data, "II*\0", 4) == 0 || memcmp(data, "MM\0*", 4) == 0) return FaxDataTIFF;
  if (memcmp(data, "Sfff", 4) == 0) return FaxDataSFF;
  return FaxDataOther;
}

FaxFormatMask FaxConvert(const uint8_t* data, int32_t length, const char* basePath, FaxFormatMask wanted,
                         int* pageCount) {
  if (pageCount) *pageCount = 0;
  if (!data || length < 1 || !basePath) return 0;
  Bmp* pages = nullptr;
  int count = 0;
  int kind = FaxDataKind(data, length);
  if (kind == FaxDataSFF) {
    count = PagesFromSffData(&pages, data, length);
  } else if (kind == FaxDataTIFF) {
    count = PagesFromTiffData(&pages, data, length);
  } else if (length >= 4 && memcmp(data, "%PDF", 4) == 0) {
    count = PagesFromPdfData(&pages, data, length);
  } else {
    LogPrintf("fax error: input is not TIFF, SFF or PDF");
  }
  if (count <= 0) {
    FaxPagesFree(pages, count);
    return 0;
  }
  if (pageCount) *pageCount = count;

  FaxFormatMask written = 0;
  char path[kWorkPathSize];
  if ((wanted & FaxFormatPDF) && FilePathFor(path, basePath, FaxFormatPDF) && PDFWriteFile(path, pages, count))
    written |= FaxFormatPDF;
  if ((wanted & FaxFormatTIFF) && FilePathFor(path, basePath, FaxFormatTIFF) && TIFFWrite(path, pages, count))
    written |= FaxFormatTIFF;
  if ((wanted & FaxFormatPNG) && FilePathFor(path, basePath, FaxFormatPNG) &&
      PNGWriteThumbnail(path, &pages[0], FaxPreviewWidth, FaxPreviewHeight))
    written |= FaxFormatPNG;
  if ((wanted & FaxFormatSFF) && FilePathFor(path, basePath, FaxFormatSFF)) {
    int ok = kind == FaxDataSFF ? FileWriteAll(path, data, static_cast<size_t>(length))
                                : WriteDitheredSff(path, pages, count);
    if (ok) written |= FaxFormatSFF;
  }
  FaxPagesFree(pages, count);
  return written;
}
