// The files of one document conversion (SFF, PDF, TIFF, PNG preview beside a base path)
// written one page at a time, so that a document never has to be held whole: each page
// goes into every wanted file while the caller reads the next one. The files of one page
// are written side by side on threads of their own.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <future>
#include <thread>

#include "fax/bmp.h"
#include "fax/fax_format_mask.h"
#include "fax/pdf_writer.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"

// The working path of the written files: the old platform's path limit.
constexpr size_t FaxWorkPathSize = 260;

struct FaxOutputs {
  FaxFormatMask active = 0;   // files still being written
  FaxFormatMask written = 0;  // files complete (the preview after the first page)
  int count = 0;
  char pdfPath[FaxWorkPathSize] = "", tiffPath[FaxWorkPathSize] = "";
  char pngPath[FaxWorkPathSize] = "", sffPath[FaxWorkPathSize] = "";
  PDFDocument pdf;
  TIFFDocument tiff;
  SFFDocument sff{};
  const uint8_t* sffCopy = nullptr;  // an SFF document written unchanged as the SFF file
  size_t sffCopyLength = 0;
  std::thread workers[3];  // the TIFF and SFF-and-preview writers of the last page ([0] unused)
  bool failed[3] = {};     // which of them failed
  int previewWritten = 0;
  // The PDF images of the last few pages are compressed side by side and written in page
  // order; each page's pixels are released to the caller once its samples are packed.
  std::deque<std::thread> pdfThreads;
  std::future<void> pdfPacked;          // the last page's samples are packed
  std::shared_future<void> pdfWritten;  // the last page's image is written
  std::atomic<bool> pdfFailed{false};

  FaxOutputs() = default;
  FaxOutputs(const FaxOutputs&) = delete;
  FaxOutputs& operator=(const FaxOutputs&) = delete;
  ~FaxOutputs() {
    for (std::thread& t : workers)
      if (t.joinable()) t.join();
    for (std::thread& t : pdfThreads)
      if (t.joinable()) t.join();
  }
};

// Starts the wanted files of a document of count pages at basePath with each file's
// extension set. A path beyond the working path's size logs "fax error: path too long
// <%s>" and that file is left out, as is a file that cannot be created (its writer
// logs). With sffCopy the SFF file is those bytes; otherwise it is coded from the
// pages, each page that is not black and white from a dithered copy.
void FaxOutputsOpen(FaxOutputs* outputs, const char* basePath, FaxFormatMask wanted, int count,
                    const uint8_t* sffCopy, size_t sffCopyLength);
// Starts writing page index (from 0) into every file still being written, once the page
// before is written; the preview is made of page 0. A file whose writer fails is removed
// and left out. The page must stay as it is until the next call (or Finish or Abandon).
void FaxOutputsAddPage(FaxOutputs* outputs, const Bmp* page, int index);
// Completes the files; returns the bits of those written.
FaxFormatMask FaxOutputsFinish(FaxOutputs* outputs);
// Stops every file and removes what was written of them.
void FaxOutputsAbandon(FaxOutputs* outputs);
