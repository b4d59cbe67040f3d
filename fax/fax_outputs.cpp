// The files of one document conversion written page by page: the PDF, TIFF and SFF
// writers take one page at a time into new files beside their targets, and the preview
// is made of the first page into a new file of its own; the new files replace the
// targets together once every page is in them. A file that fails is logged with its
// path and the reason.
#include "fax/fax_outputs.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "fax/document_bound.h"
#include "fax/fax_convert.h"
#include "fax/fax_pages.h"
#include "fax/png_io.h"
#include "fax/usable_cores.h"
#include "platform/last_error.h"

namespace {

// Pages in flight: one for each core (up to eight cores) and one more. Each holds its raster (or
// bits) until its TIFF strip, SFF records and PDF samples are taken, then its compressed
// image, strip and records until they are written. The pages of bits in flight count
// their bits and the samples of their fitted page (a fax page shrunk to gray is 4.5 MB,
// a black-and-white one 1 MB; the compressed forms take up to as much) to at most so
// many bytes: a dozen black-and-white pages, enough to keep the cores busy, and about
// what a short document holds in flight anyway, so that a long one takes no more.
constexpr unsigned kCoresUsed = 8;
constexpr size_t kSampleBytesInFlight = size_t{12} << 20;

// The base path with the extension of one format bit, within the working path's size;
// false when it does not fit or leaves no name before the extension, so that no file
// lands at a cut or empty name. The first such fault of a conversion is logged (every
// format's path has the same fault).
bool FilePathFor(char* path, const char* basePath, FaxFormatMask bit, bool* logged) {
  const char* extension = FaxFormatExtension(bit);
  StrLCopy(path, basePath, FaxWorkPathSize);
  PathSetExtension(path, FaxWorkPathSize, extension);
  // A base path without a name before its extension ("dir/") would give hidden files
  // named only by the extension.
  const bool tooLong = strlen(basePath) >= FaxWorkPathSize || !StrEndsWith(path, extension);
  const bool noStem = !tooLong && strlen(PathGetFileName(path)) <= strlen(extension);
  if (!tooLong && !noStem) return true;
  if (!*logged) LogPrintf(tooLong ? "fax error: path too long <%s>" : "fax error: no file name in path <%s>", basePath);
  *logged = true;
  return false;
}

// Logs why a wanted file was not written: what failed and, for a failed write, the
// system's reason (errno as the failed call left it).
void LogFileFailure(const char* path, const char* what, int error) {
  const char* reason = error ? PlatformErrorText(PlatformErrorFromErrno(error)) : nullptr;
  if (reason && *reason)
    LogPrintf("fax error: can't write <%s>: %s: %s", path, what, reason);
  else
    LogPrintf("fax error: can't write <%s>: %s", path, what);
}

// Creates the new SFF file beside its target and begins the document in it; false
// (logged as the other writers do) when it cannot be created.
bool OpenSffFile(FaxOutputs* o) {
  FILE* f = FileReplaceBegin(&o->sffFile, o->sffPath, FileModeShared) ? FileReplaceStream(&o->sffFile) : nullptr;
  if (!f) {
    FileReplaceAbort(&o->sffFile);
    LogPrintf("file write error: can't open <%s>", o->sffPath);
    return false;
  }
  SFFDocumentBeginTo(&o->sff, o->count, f);
  return true;
}

}  // namespace

void FaxOutputsOpen(FaxOutputs* o, const char* basePath, FaxFormatMask wanted, int count, const uint8_t* sffCopy,
                    size_t sffCopyLength) {
  o->count = count;
  if (count > FaxMaxDocumentPages) {
    FaxLogDocumentTooLarge(count);
    return;
  }
  // A page for each core the process may use, and one more that is being handed on: more
  // pages only share the same cores and spread their memory over the caches.
  o->pagesInFlight = std::clamp(UsableCores(), 1u, kCoresUsed) + 1;
  o->sffCopy = sffCopy;
  o->sffCopyLength = sffCopyLength;
  bool logged = false;
  if ((wanted & FaxFormatPDF) && FilePathFor(o->pdfPath, basePath, FaxFormatPDF, &logged) &&
      PDFDocumentOpen(&o->pdf, o->pdfPath, count))
    o->active |= FaxFormatPDF;
  if ((wanted & FaxFormatTIFF) && FilePathFor(o->tiffPath, basePath, FaxFormatTIFF, &logged) &&
      TIFFDocumentOpen(&o->tiff, o->tiffPath, "w", count, TIFFDefaultQuality))
    o->active |= FaxFormatTIFF;
  if ((wanted & FaxFormatPNG) && FilePathFor(o->pngPath, basePath, FaxFormatPNG, &logged)) o->active |= FaxFormatPNG;
  if ((wanted & FaxFormatSFF) && FilePathFor(o->sffPath, basePath, FaxFormatSFF, &logged) &&
      (sffCopy || OpenSffFile(o)))
    o->active |= FaxFormatSFF;
}

namespace {


// What one page's threads hand each other. The page is a raster, or bits (fitted as
// fitted says) when page is null.
struct PageWork {
  FaxOutputs* o;
  Bmp* page;
  PageSamples bits;
  FittedPage fitted;
  int index;
  bool fit, pdf, tiff, sff, preview;
  std::shared_future<void> writtenBefore;  // the page before is written
  std::promise<void> released, written;
};

void Wait(const std::shared_future<void>& f) {
  if (f.valid()) f.wait();
}

// Runs work on a thread of its own in slot, or here when no thread can be had.
template <class Work>
void StartWork(std::thread* slot, Work work) {
  try {
    *slot = std::thread(work);
  } catch (...) {
    work();
  }
}

// Keeps the block of written bits for the pages after (as many as can be in flight at
// most), else frees it.
void KeepSpare(FaxOutputs* o, PageSamples* bits) {
  free(bits->text);
  bits->text = nullptr;
  if (bits->data) {
    std::lock_guard<std::mutex> lock(o->spareMutex);
    try {
      if (o->spares.size() < o->pagesInFlight) {
        o->spares.push_back(*bits);
        *bits = PageSamples{};
      }
    } catch (...) {
    }
  }
  PageSamplesFree(bits);
}

// A kept block for the fitted rows of a page, or none.
FaxOutputs::FittedBlock TakeFittedBlock(FaxOutputs* o) {
  std::lock_guard<std::mutex> lock(o->spareMutex);
  if (o->fittedSpares.empty()) return {nullptr, 0};
  FaxOutputs::FittedBlock b = o->fittedSpares.back();
  o->fittedSpares.pop_back();
  return b;
}

// Keeps the block for the pages after (as many as can be in flight), else frees it.
void KeepFittedBlock(FaxOutputs* o, FaxOutputs::FittedBlock b) {
  if (!b.data) return;
  {
    std::lock_guard<std::mutex> lock(o->spareMutex);
    try {
      if (o->fittedSpares.size() < o->pagesInFlight) {
        o->fittedSpares.push_back(b);
        return;
      }
    } catch (...) {
    }
  }
  PageMemoryRelease(b.data, b.capacity);
}

// The steps of one page (see FaxPageJob): the TIFF strip and the SFF records are coded
// on a second thread while this one makes the PDF image; all three go into the files
// once the page before is written.
void PageWorkRun(PageWork* w) {
  FaxOutputs* o = w->o;
  Bmp* page = w->page;
  const FittedPage* samples = page ? nullptr : &w->fitted;
  Bmp fitted{};  // the fitted page when it does not fit in the page's own block
  if (page && w->fit && (page->width != FaxPageWidth || page->height != FaxPageHeight) &&
      !BmpFitInPlace(page, FaxPageWidth, FaxPageHeight)) {
    if (BmpFitTo(page, FaxPageWidth, FaxPageHeight, &fitted)) {
      page = &fitted;
    } else {
      LogPrintf("fax error: out of memory at page %d", w->index + 1);
      o->fitFailed = true;
    }
  }
  if (o->fitFailed) {
    // The conversion is abandoned: this page and those after it are not written.
    w->released.set_value();
    w->written.set_value();
    PageSamplesFree(&w->bits);
    delete w;
    return;
  }
  // A page of bits that is fitted (shrunk or moved) has its fitted rows made once here
  // for every writer; without the memory each writer makes them as it goes.
  FaxOutputs::FittedBlock fittedRows{nullptr, 0};
  if (!page) {
    fittedRows = TakeFittedBlock(o);
    FittedPageMakeSamples(&w->fitted, &fittedRows.data, &fittedRows.capacity);
  }
  // The raster goes back to the caller once the second thread and the PDF samples are
  // both done with it, whichever comes last.
  const bool tiff = w->tiff && !o->tiffFailed, sff = w->sff && !o->sffFailed;
  const bool dither = (page ? page->colorClass : samples->colorClass) != BmpClassBilevel;
  std::atomic<int> holders{2};
  auto letGo = [w, &holders] {
    if (--holders == 0) w->released.set_value();
  };
  // A gray page's rows are the same bytes in the PDF image and the TIFF strip: when the
  // PDF keeps the page gray, its image stream serves the TIFF too.
  const bool pdf = w->pdf && !o->pdfFailed;
  const bool shareStream = tiff && pdf && samples && samples->colorClass == BmpClassGray;
  TIFFCodedPage coded;
  ByteBuffer records{};
  bool tiffOk = false, sffOk = false;
  std::thread second;
  StartWork(&second, [&] {
    if (sff) sffOk = page ? SFFPageCode(page, dither, &records) : SFFPageCodeFitted(samples, dither, &records);
    if (tiff && !shareStream)
      tiffOk = page ? TIFFPageCode(page, TIFFDefaultQuality, &coded)
                    : TIFFPageCodeFitted(samples, TIFFDefaultQuality, &coded);
    letGo();
  });
  if (w->preview)
    o->previewWritten =
        page ? PNGWriteThumbnailPending(&o->pngFile, o->pngPath, page, FaxPreviewWidth, FaxPreviewHeight)
             : PNGWriteThumbnailOfFittedPending(&o->pngFile, o->pngPath, samples, FaxPreviewWidth, FaxPreviewHeight);
  PDFImage image;
  bool pdfOk = pdf;
  if (page) {
    pdfOk = pdfOk && PDFPageSamples(&image, page);
    letGo();
    pdfOk = pdfOk && PDFImageCompress(&image);
  } else {
    letGo();
    pdfOk = pdfOk && PDFImageFromFitted(&image, samples);
  }
  if (shareStream) {
    // The PDF image may have turned out black and white, or failed: the strip is then
    // coded from the rows.
    tiffOk = pdfOk && image.colorClass == BmpClassGray
                 ? TIFFPageCodeFromStream(samples, image.data, image.size, &coded)
                 : TIFFPageCodeFitted(samples, TIFFDefaultQuality, &coded);
  }
  if (second.joinable()) second.join();
  w->fitted.samples = nullptr;
  KeepFittedBlock(o, fittedRows);
  Wait(w->writtenBefore);
  // The files are written in page order; the first failure abandons a file and is
  // logged with the page it happened at.
  char what[64];
  if (w->sff && !o->sffFailed) {
    errno = 0;
    if (!sffOk) {
      snprintf(what, sizeof what, "page %d can't be coded (out of memory)", w->index + 1);
      LogFileFailure(o->sffPath, what, 0);
      o->sffFailed = true;
    } else if (!SFFDocumentAddCoded(&o->sff, &records)) {
      snprintf(what, sizeof what, "page %d can't be written", w->index + 1);
      LogFileFailure(o->sffPath, what, errno);
      o->sffFailed = true;
    }
  }
  ByteBufferFree(&records);
  if (w->pdf && !o->pdfFailed) {
    errno = 0;
    if (!pdfOk) {
      PDFImageFree(&image);
      o->pdfFailed = true;
      PDFDocumentAbandon(&o->pdf);
      snprintf(what, sizeof what, "page %d can't be made (out of memory)", w->index + 1);
      LogFileFailure(o->pdfPath, what, 0);
    } else if (!PDFDocumentAddImage(&o->pdf, &image)) {
      const int error = errno;
      o->pdfFailed = true;  // the document abandoned itself
      snprintf(what, sizeof what, "page %d can't be written", w->index + 1);
      LogFileFailure(o->pdfPath, what, error);
    }
  } else {
    PDFImageFree(&image);
  }
  if (w->tiff && !o->tiffFailed) {
    errno = 0;
    if (!tiffOk) {
      o->tiffFailed = true;
      TIFFDocumentAbandon(&o->tiff);
      snprintf(what, sizeof what, "page %d can't be coded (out of memory)", w->index + 1);
      LogFileFailure(o->tiffPath, what, 0);
    } else if (!TIFFDocumentAddCoded(&o->tiff, &coded)) {
      const int error = errno;
      o->tiffFailed = true;  // the document abandoned itself
      snprintf(what, sizeof what, "page %d can't be written", w->index + 1);
      LogFileFailure(o->tiffPath, what, error);
    }
  }
  w->written.set_value();
  BmpFree(&fitted);
  KeepSpare(o, &w->bits);
  delete w;
}

// Waits for every page in flight.
void WaitForAll(FaxOutputs* o) {
  for (FaxPageJob& job : o->jobs)
    if (job.thread.joinable()) job.thread.join();
  o->jobs.clear();
  o->sampleBytes = 0;
}

// Takes the writers' failures into the bits once every page is written.
void CollectFailures(FaxOutputs* o) {
  WaitForAll(o);
  if (o->pdfFailed) o->active &= ~FaxFormatPDF;
  if (o->tiffFailed) o->active &= ~FaxFormatTIFF;
  if (o->sffFailed && (o->active & FaxFormatSFF) && !o->sffCopy) {
    SFFDocumentAbandon(&o->sff);
    FileReplaceAbort(&o->sffFile);
    o->active &= ~FaxFormatSFF;
  }
}

// The SFF document given whole, written into a new file beside its target and flushed
// to disk (left in *file); false when that fails (no new file is left).
bool WriteSffCopy(FaxOutputs* o, FileReplace* file) {
  FILE* f = FileReplaceBegin(file, o->sffPath, FileModeShared) ? FileReplaceStream(file) : nullptr;
  const bool ok = f && fwrite(o->sffCopy, 1, o->sffCopyLength, f) == o->sffCopyLength && FileReplaceFlush(file);
  if (!ok) FileReplaceAbort(file);
  return ok;
}

}  // namespace

namespace {

// Starts the page's work beside the pages in flight (waiting for the oldest when there
// are as many as allowed).
void StartPage(FaxOutputs* o, PageWork* w) {
  const size_t bytes = w->page ? 0
                                : w->fitted.rowBytes * static_cast<size_t>(w->fitted.height) +
                                      w->bits.rowBytes * static_cast<size_t>(w->bits.height);
  while (o->jobs.size() >= o->pagesInFlight || (!o->jobs.empty() && o->sampleBytes + bytes > kSampleBytesInFlight)) {
    if (o->jobs.front().thread.joinable()) o->jobs.front().thread.join();
    o->sampleBytes -= o->jobs.front().sampleBytes;
    o->jobs.pop_front();
  }
  w->pdf = (o->active & FaxFormatPDF) != 0;
  w->tiff = (o->active & FaxFormatTIFF) != 0;
  w->sff = (o->active & FaxFormatSFF) && !o->sffCopy;
  w->preview = (o->active & FaxFormatPNG) && w->index == 0;
  if (w->preview) o->active &= ~FaxFormatPNG;
  if (!o->jobs.empty()) w->writtenBefore = o->jobs.back().written;
  FaxPageJob job;
  job.page = w->page;
  job.sampleBytes = bytes;
  job.released = w->released.get_future().share();
  job.written = w->written.get_future().share();
  try {
    o->jobs.push_back(std::move(job));
    o->sampleBytes += bytes;
  } catch (...) {
    WaitForAll(o);  // no room to note the page: the pages before are written, this one here
    w->writtenBefore = {};
    PageWorkRun(w);
    return;
  }
  StartWork(&o->jobs.back().thread, [w] { PageWorkRun(w); });
}

}  // namespace

void FaxOutputsAddPage(FaxOutputs* o, Bmp* page, int index, bool fit) {
  StartPage(o, new PageWork{o, page, {}, {}, index, fit, false, false, false, false, {}, {}, {}});
}

void FaxOutputsAddSamples(FaxOutputs* o, PageSamples* bits, int index, bool fit) {
  PageWork* w = new PageWork{o, nullptr, *bits, {}, index, fit, false, false, false, false, {}, {}, {}};
  *bits = PageSamples{};
  if (fit)
    FittedPagePlan(&w->fitted, &w->bits, FaxPageWidth, FaxPageHeight);
  else
    FittedPageAsIs(&w->fitted, &w->bits);
  StartPage(o, w);
}

void FaxOutputsReuseSamples(FaxOutputs* o, PageSamples* bits) {
  if (bits->data) return;
  std::lock_guard<std::mutex> lock(o->spareMutex);
  if (o->spares.empty()) return;
  free(bits->text);
  *bits = o->spares.back();
  o->spares.pop_back();
}

bool FaxOutputsPagesOk(FaxOutputs* o) {
  WaitForAll(o);
  return !o->fitFailed;
}

void FaxOutputsWaitForPage(FaxOutputs* o, const Bmp* page) {
  for (FaxPageJob& job : o->jobs)
    if (page && job.page == page) job.released.wait();
}

FaxFormatMask FaxOutputsFinish(FaxOutputs* o) {
  CollectFailures(o);
  // The files are completed side by side, each into its new file flushed to the disk;
  // then the complete ones are put at their targets one after the other.
  bool pdfOk = false, tiffOk = false;
  int pdfError = 0, tiffError = 0;
  FileReplace pdfFile = {-1, nullptr, "", ""}, tiffFile = {-1, nullptr, "", ""};
  std::thread pdf, tiff;
  if (o->active & FaxFormatPDF)
    StartWork(&pdf, [o, &pdfOk, &pdfError, &pdfFile] {
      errno = 0;
      pdfOk = PDFDocumentComplete(&o->pdf, &pdfFile);
      pdfError = errno;
    });
  if (o->active & FaxFormatTIFF)
    StartWork(&tiff, [o, &tiffOk, &tiffError, &tiffFile] {
      errno = 0;
      tiffOk = TIFFDocumentComplete(&o->tiff, &tiffFile);
      tiffError = errno;
    });
  bool sffOk = false;
  int sffError = 0;
  if (o->active & FaxFormatSFF) {
    errno = 0;
    if (o->sffCopy) {
      sffOk = WriteSffCopy(o, &o->sffFile);
    } else {
      sffOk = SFFDocumentEnd(&o->sff, nullptr) && FileReplaceFlush(&o->sffFile);
      if (!sffOk) FileReplaceAbort(&o->sffFile);
    }
    sffError = errno;
  }
  if (pdf.joinable()) pdf.join();
  if (tiff.joinable()) tiff.join();
  const struct {
    FaxFormatMask bit;
    bool complete;
    FileReplace* file;
    const char* path;
    int error;
  } files[] = {
      {FaxFormatPDF, pdfOk, &pdfFile, o->pdfPath, pdfError},
      {FaxFormatTIFF, tiffOk, &tiffFile, o->tiffPath, tiffError},
      {FaxFormatSFF, sffOk, &o->sffFile, o->sffPath, sffError},
  };
  for (const auto& f : files) {
    if (!(o->active & f.bit)) continue;
    errno = 0;
    if (f.complete && FileReplaceCommit(f.file) == 1)
      o->written |= f.bit;
    else
      LogFileFailure(f.path, "the file can't be completed", f.complete ? errno : f.error);
  }
  if (o->previewWritten && FileReplaceCommit(&o->pngFile) == 1) o->written |= FaxFormatPNG;
  o->active = 0;
  return o->written;
}

void FaxOutputsAbandon(FaxOutputs* o) {
  CollectFailures(o);
  if (o->active & FaxFormatPDF) PDFDocumentAbandon(&o->pdf);
  if (o->active & FaxFormatTIFF) TIFFDocumentAbandon(&o->tiff);
  if ((o->active & FaxFormatSFF) && !o->sffCopy) {
    SFFDocumentAbandon(&o->sff);
    FileReplaceAbort(&o->sffFile);
  }
  FileReplaceAbort(&o->pngFile);
  o->active = 0;
  o->written = 0;
}
