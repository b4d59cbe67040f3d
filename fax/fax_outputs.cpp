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
// false (logged) when it does not fit or leaves no name before the extension, so that
// no file lands at a cut or empty name.
bool FilePathFor(char* path, const char* basePath, FaxFormatMask bit) {
  const char* extension = FaxFormatExtension(bit);
  StrLCopy(path, basePath, FaxWorkPathSize);
  PathSetExtension(path, FaxWorkPathSize, extension);
  // A base path without a name before its extension ("dir/") would give hidden files
  // named only by the extension.
  const bool noStem = strlen(PathGetFileName(path)) <= strlen(extension);
  if (strlen(basePath) >= FaxWorkPathSize || !StrEndsWith(path, extension) || noStem) {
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

// PDF images being compressed or written at most at once.
constexpr size_t kPdfPagesInFlight = 2;

// Waits until the writers of the last page are done with its pixels.
void WaitForPage(FaxOutputs* o) {
  for (std::thread& t : o->workers)
    if (t.joinable()) t.join();
  if (o->pdfPacked.valid()) o->pdfPacked.wait();
}

// Waits until every PDF image is written.
void WaitForPdf(FaxOutputs* o) {
  for (std::thread& t : o->pdfThreads)
    if (t.joinable()) t.join();
  o->pdfThreads.clear();
}

// Packs the page's PDF image, compresses it and, once the page before is written, writes
// it; the first failure abandons the PDF file. Runs on a thread of its own.
void PdfPageWork(FaxOutputs* o, const Bmp* page, std::promise<void> packed, std::shared_future<void> before,
                 std::promise<void> written) {
  PDFImage image;
  bool ok = PDFPageSamples(&image, page);
  packed.set_value();
  ok = ok && PDFImageCompress(&image);
  if (before.valid()) before.wait();
  if (!ok || o->pdfFailed) {
    PDFImageFree(&image);
    if (!o->pdfFailed.exchange(true)) PDFDocumentAbandon(&o->pdf);
  } else if (!PDFDocumentAddImage(&o->pdf, &image)) {
    o->pdfFailed = true;  // the document abandoned itself
  }
  written.set_value();
}

// Starts the PDF work of one page behind the pages still in flight.
void StartPdfPage(FaxOutputs* o, const Bmp* page) {
  while (o->pdfThreads.size() >= kPdfPagesInFlight) {
    o->pdfThreads.front().join();
    o->pdfThreads.pop_front();
  }
  std::promise<void> packed, written;
  o->pdfPacked = packed.get_future();
  std::shared_future<void> before = o->pdfWritten;
  o->pdfWritten = written.get_future().share();
  try {
    o->pdfThreads.emplace_back(PdfPageWork, o, page, std::move(packed), before, std::move(written));
  } catch (...) {
    WaitForPdf(o);  // no thread: the pages before are written, this one is done here
    std::promise<void> packedHere, writtenHere;
    o->pdfPacked = packedHere.get_future();
    o->pdfWritten = writtenHere.get_future().share();
    PdfPageWork(o, page, std::move(packedHere), std::shared_future<void>(), std::move(writtenHere));
  }
}

// Takes the results of the last page's writers into the bits (the PDF's once all its
// images are written).
void CollectPage(FaxOutputs* o) {
  WaitForPage(o);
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
  if ((o->active & FaxFormatPDF) && !o->pdfFailed) StartPdfPage(o, page);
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
  WaitForPdf(o);
  if (o->pdfFailed) o->active &= ~FaxFormatPDF;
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
  WaitForPdf(o);
  if (o->pdfFailed) o->active &= ~FaxFormatPDF;
  if (o->active & FaxFormatPDF) PDFDocumentAbandon(&o->pdf);
  if (o->active & FaxFormatTIFF) TIFFDocumentAbandon(&o->tiff);
  if ((o->active & FaxFormatSFF) && !o->sffCopy) SFFDocumentAbandon(&o->sff);
  if (o->written & FaxFormatPNG) unlink(o->pngPath);
  o->active = 0;
  o->written = 0;
}
