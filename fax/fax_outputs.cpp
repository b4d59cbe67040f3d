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

namespace {

// Runs work on a thread of its own in slot, or here when no thread can be had.
template <class Work>
void StartWork(std::thread* slot, Work work) {
  try {
    *slot = std::thread(work);
  } catch (...) {
    work();
  }
}

// Waits until the writers of the last page are done.
void WaitForPage(FaxOutputs* o) {
  for (std::thread& t : o->workers)
    if (t.joinable()) t.join();
}

// Takes the results of the last page's writers into the bits.
void CollectPage(FaxOutputs* o) {
  WaitForPage(o);
  if (o->failed[0]) o->active &= ~FaxFormatPDF;
  if (o->failed[1]) o->active &= ~FaxFormatTIFF;
  if (o->failed[2] && (o->active & FaxFormatSFF)) {
    SFFDocumentAbandon(&o->sff);
    o->active &= ~FaxFormatSFF;
  }
  if (o->previewWritten) o->written |= FaxFormatPNG;
}

}  // namespace

void FaxOutputsAddPage(FaxOutputs* o, const Bmp* page, int index) {
  CollectPage(o);
  // Each writer notes only its own failure; the notes are read once all have joined.
  if (o->active & FaxFormatPDF)
    StartWork(&o->workers[0], [o, page] {
      if (!PDFDocumentAddPage(&o->pdf, page)) o->failed[0] = true;
    });
  if (o->active & FaxFormatTIFF)
    StartWork(&o->workers[1], [o, page] {
      if (!TIFFDocumentAddPage(&o->tiff, page)) o->failed[1] = true;
    });
  const bool preview = (o->active & FaxFormatPNG) && index == 0;
  const bool sff = (o->active & FaxFormatSFF) && !o->sffCopy;
  if (preview || sff)
    StartWork(&o->workers[2], [o, page, preview, sff] {
      if (preview) o->previewWritten = PNGWriteThumbnail(o->pngPath, page, FaxPreviewWidth, FaxPreviewHeight);
      if (sff && !SFFDocumentAddPage(&o->sff, page, page->colorClass != BmpClassBilevel)) o->failed[2] = true;
    });
  if (preview) o->active &= ~FaxFormatPNG;
}

FaxFormatMask FaxOutputsFinish(FaxOutputs* o) {
  CollectPage(o);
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
  CollectPage(o);
  if (o->active & FaxFormatPDF) PDFDocumentAbandon(&o->pdf);
  if (o->active & FaxFormatTIFF) TIFFDocumentAbandon(&o->tiff);
  if ((o->active & FaxFormatSFF) && !o->sffCopy) SFFDocumentAbandon(&o->sff);
  if (o->written & FaxFormatPNG) unlink(o->pngPath);
  o->active = 0;
  o->written = 0;
}
