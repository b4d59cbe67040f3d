// The files of one document conversion written page by page: the PDF and TIFF writers
// take one page at a time, the SFF document grows in memory (its coded lines are a
// small fraction of the pages) and goes to its file at the end, the preview is made of
// the first page.
#include "fax/fax_outputs.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "fax/fax_convert.h"
#include "fax/png_io.h"

namespace {

// The base path with the extension of one format bit, within the working path's size;
// false (logged) when it does not fit, so that no file lands at a cut name.
bool FilePathFor(char* path, const char* basePath, FaxFormatMask bit) {
  const char* extension = FaxFormatExtension(bit);
  StrLCopy(path, basePath, FaxWorkPathSize);
  PathSetExtension(path, FaxWorkPathSize, extension);
  if (strlen(basePath) >= FaxWorkPathSize || !StrEndsWith(path, extension)) {
    LogPrintf("fax error: path too long <%s>", basePath);
    return false;
  }
  return true;
}

}  // namespace

void FaxOutputsOpen(FaxOutputs* o, const char* basePath, FaxFormatMask wanted, int count, const uint8_t* sffCopy,
                    size_t sffCopyLength) {
  o->count = count;
  o->sffCopy = sffCopy;
  o->sffCopyLength = sffCopyLength;
  if ((wanted & FaxFormatPDF) && FilePathFor(o->pdfPath, basePath, FaxFormatPDF) &&
      PDFDocumentOpen(&o->pdf, o->pdfPath, count))
    o->active |= FaxFormatPDF;
  if ((wanted & FaxFormatTIFF) && FilePathFor(o->tiffPath, basePath, FaxFormatTIFF) &&
      TIFFDocumentOpen(&o->tiff, o->tiffPath, "w", count, TIFFDefaultQuality))
    o->active |= FaxFormatTIFF;
  if ((wanted & FaxFormatPNG) && FilePathFor(o->pngPath, basePath, FaxFormatPNG)) o->active |= FaxFormatPNG;
  if ((wanted & FaxFormatSFF) && FilePathFor(o->sffPath, basePath, FaxFormatSFF)) {
    o->active |= FaxFormatSFF;
    if (!sffCopy) SFFDocumentBegin(&o->sff, count);
  }
}

void FaxOutputsAddPage(FaxOutputs* o, const Bmp* page, int index) {
  if ((o->active & FaxFormatPDF) && !PDFDocumentAddPage(&o->pdf, page)) o->active &= ~FaxFormatPDF;
  if ((o->active & FaxFormatTIFF) && !TIFFDocumentAddPage(&o->tiff, page)) o->active &= ~FaxFormatTIFF;
  if ((o->active & FaxFormatPNG) && index == 0) {
    o->active &= ~FaxFormatPNG;
    if (PNGWriteThumbnail(o->pngPath, page, FaxPreviewWidth, FaxPreviewHeight)) o->written |= FaxFormatPNG;
  }
  if ((o->active & FaxFormatSFF) && !o->sffCopy &&
      !SFFDocumentAddPage(&o->sff, page, page->colorClass != BmpClassBilevel)) {
    SFFDocumentAbandon(&o->sff);
    o->active &= ~FaxFormatSFF;
  }
}

FaxFormatMask FaxOutputsFinish(FaxOutputs* o) {
  if ((o->active & FaxFormatPDF) && PDFDocumentClose(&o->pdf)) o->written |= FaxFormatPDF;
  if ((o->active & FaxFormatTIFF) && TIFFDocumentClose(&o->tiff)) o->written |= FaxFormatTIFF;
  if (o->active & FaxFormatSFF) {
    if (o->sffCopy) {
      if (FileWriteAll(o->sffPath, o->sffCopy, o->sffCopyLength)) o->written |= FaxFormatSFF;
    } else {
      uint32_t size = 0;
      uint8_t* sff = SFFDocumentFinish(&o->sff, &size);
      if (sff && FileWriteAll(o->sffPath, sff, size)) o->written |= FaxFormatSFF;
      free(sff);
    }
  }
  o->active = 0;
  return o->written;
}

void FaxOutputsAbandon(FaxOutputs* o) {
  if (o->active & FaxFormatPDF) PDFDocumentAbandon(&o->pdf);
  if (o->active & FaxFormatTIFF) TIFFDocumentAbandon(&o->tiff);
  if ((o->active & FaxFormatSFF) && !o->sffCopy) SFFDocumentAbandon(&o->sff);
  if (o->written & FaxFormatPNG) unlink(o->pngPath);
  o->active = 0;
  o->written = 0;
}
