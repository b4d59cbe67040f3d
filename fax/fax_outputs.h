// The files of one document conversion (SFF, PDF, TIFF, PNG preview beside a base path)
// written one page at a time, so that a document never has to be held whole: each page
// goes into every wanted file while the caller reads the next one. The files of one page
// are written side by side on threads of their own, and a few pages are in flight at once.
// Every file is written as a new file beside its target; the new files are put in place
// together once the last page is in all of them, so a conversion abandoned on the way
// leaves the files at the targets as they were.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "common/file_replace.h"
#include "fax/bmp.h"
#include "fax/fax_format_mask.h"
#include "fax/page_memory.h"
#include "fax/page_samples.h"
#include "fax/pdf_writer.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"

// The working path of the written files: the old platform's path limit.
constexpr size_t FaxWorkPathSize = 260;

// One page on its way into the files: its raster (or its bits) is fitted,
// then read while its TIFF strip and SFF records are coded (on a second thread) and its
// PDF samples packed; the image is compressed and, once the page before is written, the
// records, the image and the strip are written.
struct FaxPageJob {
  const Bmp* page = nullptr;          // null for a page of bits
  size_t sampleBytes = 0;             // the bytes of its bits and fitted samples
  std::thread thread;
  std::shared_future<void> released;  // the raster is no longer read
  std::shared_future<void> written;   // the SFF records, PDF image and TIFF strip are written
};

struct FaxOutputs {
  FaxFormatMask active = 0;   // files still being written
  FaxFormatMask written = 0;  // files complete (the preview after the first page)
  int count = 0;
  size_t pagesInFlight = 1;  // at most
  char pdfPath[FaxWorkPathSize] = "", tiffPath[FaxWorkPathSize] = "";
  char pngPath[FaxWorkPathSize] = "", sffPath[FaxWorkPathSize] = "";
  PDFDocument pdf;
  TIFFDocument tiff;
  SFFDocument sff{};
  FileReplace sffFile = {-1, nullptr, "", ""};  // the new SFF file, written page by page
  FileReplace pngFile = {-1, nullptr, "", ""};  // the new preview, put in place with the others
  const uint8_t* sffCopy = nullptr;  // an SFF document written unchanged as the SFF file
  size_t sffCopyLength = 0;
  // The pages in flight, oldest first; each page's writers note their file's failure.
  std::deque<FaxPageJob> jobs;
  size_t sampleBytes = 0;  // of the fitted pages of bits in flight
  std::atomic<bool> pdfFailed{false}, tiffFailed{false}, sffFailed{false}, fitFailed{false};
  std::atomic<int> previewWritten{0};
  // The blocks of pages of bits written, kept for the pages read after them.
  std::mutex spareMutex;
  std::vector<PageSamples> spares;
  // Blocks that held the fitted rows of pages written (FittedPageMakeSamples), kept alike.
  struct FittedBlock {
    uint8_t* data;
    size_t capacity;
  };
  std::vector<FittedBlock> fittedSpares;

  FaxOutputs() = default;
  FaxOutputs(const FaxOutputs&) = delete;
  FaxOutputs& operator=(const FaxOutputs&) = delete;
  ~FaxOutputs() {
    for (FaxPageJob& job : jobs)
      if (job.thread.joinable()) job.thread.join();
    for (PageSamples& s : spares) PageSamplesFree(&s);
    for (FittedBlock& b : fittedSpares) PageMemoryRelease(b.data, b.capacity);
  }
};

// Starts the wanted files of a document of count pages at basePath with each file's
// extension set. A count above the document bound (document_bound.h) is logged as the
// readers log it and no file is written. A base path beyond the working path's size logs "fax error: path too
// long <%s>" and one without a file name "fax error: no file name in path <%s>" (once)
// and no file is written; a file that cannot be created is left out (logged). With
// sffCopy the SFF file is those bytes; otherwise it is coded from the pages, each page
// that is not black and white from a dithered copy, and written page by page. A file
// that fails later is logged as "fax error: can't write <%s>: %s" (its path, why).
void FaxOutputsOpen(FaxOutputs* outputs, const char* basePath, FaxFormatMask wanted, int count,
                    const uint8_t* sffCopy, size_t sffCopyLength);
// Starts writing page index (from 0) into every file still being written, on threads of
// its own beside the pages before it; the pages go into the files in the order they were
// added. The preview is made of page 0 (into its new file, put in place by Finish). A
// file whose writer fails is removed and left out. The page must stay as it is until FaxOutputsWaitForPage says it is free (or
// Finish or Abandon). At most a few pages are in flight: the call waits for the oldest.
// With fit, a page that is not of the fax page's size is first fitted to it (BmpFit, in
// its own block when it can be, else into a page of the writers' own); a page that
// cannot be fitted (memory) is logged and fails the conversion (FaxOutputsPagesOk).
void FaxOutputsAddPage(FaxOutputs* outputs, Bmp* page, int index, bool fit);
// FaxOutputsAddPage of a black-and-white page held as bits: the outputs take the bits
// (*bits is empty afterwards) and write the rows of the page, with fit those of the page
// fitted to the fax page (FittedPage), made as they are needed.
void FaxOutputsAddSamples(FaxOutputs* outputs, PageSamples* bits, int index, bool fit);
// Gives *bits (when it holds no block) a kept block of a page of bits already written,
// so that the pages read next take no new memory. Safe on any thread.
void FaxOutputsReuseSamples(FaxOutputs* outputs, PageSamples* bits);
// Waits for every page in flight; false when one of them could not be fitted.
bool FaxOutputsPagesOk(FaxOutputs* outputs);
// Waits until no page in flight reads the raster page any more.
void FaxOutputsWaitForPage(FaxOutputs* outputs, const Bmp* page);
// Completes the files, each into its new file flushed to disk, then puts the complete
// ones at their targets; returns the bits of those put in place.
FaxFormatMask FaxOutputsFinish(FaxOutputs* outputs);
// Stops every file and removes the new files: every target stays as it was.
void FaxOutputsAbandon(FaxOutputs* outputs);
