// Printing fax pages: one spooler job per document, every page given to the printer
// as a picture scaled to the printable width (or the paper's width), the same scale for
// all pages. A job that fails after it started is aborted, so nothing half-printed
// stays queued.
#include "fax/fax_print.h"

#include <stdlib.h>

#include "common/log.h"
#include "common/profile.h"
#include "common/system.h"
#include "fax/fax_convert.h"
#include "fax/document_bound.h"
#include "fax/fax_pages.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "platform/print_spooler.h"

namespace {

// Where the page pictures of one printed page go, with the placement of the job.
struct PrinterPage {
  const PrintSpooler* spooler;
  void* printer;
  float scale;
  float offsetX;
};

int PrinterPageSink(void* state, int x, int y, const DrawSurface* source, int width, int height) {
  PrinterPage* page = static_cast<PrinterPage*>(state);
  return page->spooler->drawPicture(page->printer, x, y, source, width, height, page->scale, page->offsetX);
}

// Logs "<prefix> <code> <reason>" with the spooler's reason, or the code's own text
// when the spooler gives none.
void LogPrintError(const char* prefix, const PrintError& error) {
  if (error.reason[0]) {
    LogSystemErrorText(prefix, error.code, error.reason);
  } else {
    LogSystemError(prefix, error.code);
  }
}

void LogLastPrintError(const PrintSpooler* spooler, void* printer) {
  PrintError error = {};
  spooler->lastError(printer, &error);
  LogPrintError("print error:", error);
}

// Logs the spooler's error, aborts the job and closes the printer; 0.
int AbortJob(const PrintSpooler* spooler, void* printer) {
  LogLastPrintError(spooler, printer);
  spooler->abortDoc(printer);
  spooler->close(printer);
  return 0;
}

// Prints count pages, page(i) giving page i (from 0, in order; null when it cannot be
// had, which aborts the job). The first page is taken before the printer is opened: its
// width sets the scale of all pages.
template <class PageFn>
int PrintPages(int count, PageFn&& page, const char* printer, const char* documentName) {
  if (!printer || count < 1) return 0;
  Bmp* first = page(0);
  if (!first) return 0;
  const int firstWidth = first->width;
  const PrintSpooler* spooler = PrintSpoolerCurrent();
  PrintError error = {};
  void* job = spooler->open(printer, &error);
  if (!job) {
    LogPrintError("print error: CreateDC():", error);
    return 0;
  }
  int started = spooler->startDoc(job, documentName ? documentName : "");
  if (started <= 0) {
    LogPrintf("print error: StartDoc() returned %d", started);
    LogLastPrintError(spooler, job);
    spooler->close(job);
    return 0;
  }
  PrinterMetrics metrics = {};
  spooler->metrics(job, &metrics);
  bool paperWidth = ProfileGetInt("main", "printmode") == 1;
  int deviceWidth = paperWidth ? metrics.physicalWidth : metrics.printableWidth;
  PrinterPage placement = {spooler, job, static_cast<float>(deviceWidth) / static_cast<float>(firstWidth),
                           paperWidth ? static_cast<float>(metrics.physicalOffsetX) : 0.0f};
  DrawContext printerContext;
  DrawContextInit(&printerContext, nullptr);
  printerContext.copySink = PrinterPageSink;
  printerContext.sinkState = &placement;
  for (int i = 0; i < count; ++i) {
    Bmp* current = i == 0 ? first : page(i);
    if (!current || spooler->startPage(job) <= 0) return AbortJob(spooler, job);
    BmpDrawAt(&printerContext, 0, 0, current);  // a page without a context prints blank
    if (spooler->endPage(job) <= 0) return AbortJob(spooler, job);
  }
  int ended = spooler->endDoc(job);
  if (ended <= 0) LogLastPrintError(spooler, job);
  spooler->close(job);
  return ended > 0 ? 1 : 0;
}

}  // namespace

int PrintDoc(Bmp* pages, int count, const char* printer, const char* documentName) {
  if (!pages) return 0;
  return PrintPages(count, [pages](int i) { return &pages[i]; }, printer, documentName);
}

int FaxSlotPrint(int index, const char* printer, const char* documentName) {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (!FaxSlotData(index, &data, &size)) return 0;
  // One page decoded at a time, into one page raster.
  SFFPageReader reader;
  int count = SFFPagesOpen(&reader, data, static_cast<uint32_t>(size));
  if (count < 0) return 0;
  if (!FaxDocumentWithinBound(count, reader.pixels)) {
    FaxLogDocumentTooLarge(count);
    return 0;
  }
  Bmp page{};
  int printed = PrintPages(
      count, [&reader, &page](int) { return SFFPagesRead(&reader, &page) ? &page : nullptr; }, printer,
      documentName);
  BmpFree(&page);
  return printed;
}

void PrintTest() {
  Bmp* pages = nullptr;
  int count = TIFFRead(&pages, "test.tif");
  if (count <= 0) {
    LogPrintf("pic = %d", count);
    return;
  }
  LogPrintf("PrintDoc = %d", PrintDoc(pages, count, "Microsoft XPS Document Writer", "test"));
  FaxPagesFree(pages, count);
}
