// The CUPS spooler: a job per document on the named destination, written as a
// PostScript stream in which every page picture is an image placed on an A4 page of
// 300 dots per inch; the printable area comes from the destination's default media.
#include <cups/cups.h>
#include <stdio.h>

#include <atomic>
#include <new>
#include <string>

#include "platform/print_spooler.h"

namespace {

constexpr int kDotsPerInch = 300;
constexpr double kA4WidthMm = 210.0, kA4HeightMm = 297.0;
// Error codes of the old platform.
constexpr uint32_t kErrorInvalidPrinterName = 1801;
constexpr uint32_t kErrorPrintCancelled = 63;

struct CupsPrinter {
  cups_dest_t* dest;
  int job;
  int page;
  uint32_t error;
  PrinterMetrics metrics;
};

int MmToDots(double mm) { return static_cast<int>(mm * kDotsPerInch / 25.4 + 0.5); }

bool Send(CupsPrinter* p, const std::string& text) {
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) != HTTP_STATUS_CONTINUE) {
    p->error = kErrorPrintCancelled;
    return false;
  }
  return true;
}

void* CupsOpen(const char* printer, uint32_t* error) {
  cups_dest_t* dest = printer && *printer ? cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer, nullptr) : nullptr;
  if (!dest) {
    if (error) *error = kErrorInvalidPrinterName;
    return nullptr;
  }
  CupsPrinter* p = new (std::nothrow) CupsPrinter{dest, 0, 0, 0, {}};
  if (!p) {
    cupsFreeDests(1, dest);
    if (error) *error = 8;
    return nullptr;
  }
  p->metrics.physicalWidth = MmToDots(kA4WidthMm);
  p->metrics.physicalHeight = MmToDots(kA4HeightMm);
  p->metrics.printableWidth = p->metrics.physicalWidth;
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  cups_size_t size;
  if (info && cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size)) {
    // Media sizes and margins are in hundredths of millimetres.
    p->metrics.physicalWidth = MmToDots(size.width / 100.0);
    p->metrics.physicalHeight = MmToDots(size.length / 100.0);
    p->metrics.physicalOffsetX = MmToDots(size.left / 100.0);
    p->metrics.printableWidth = p->metrics.physicalWidth - p->metrics.physicalOffsetX - MmToDots(size.right / 100.0);
  }
  cupsFreeDestInfo(info);
  return p;
}

int CupsStartDoc(void* printer, const char* documentName) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  p->job = cupsCreateJob(CUPS_HTTP_DEFAULT, p->dest->name, documentName ? documentName : "", 0, nullptr);
  if (p->job <= 0) return 0;
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, p->dest->name, p->job, documentName ? documentName : "",
                        CUPS_FORMAT_POSTSCRIPT, 1) != HTTP_STATUS_CONTINUE ||
      !Send(p, "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n")) {
    cupsCancelJob(p->dest->name, p->job);
    return 0;
  }
  return p->job;
}

void CupsMetrics(void* printer, PrinterMetrics* out) { *out = static_cast<CupsPrinter*>(printer)->metrics; }

int CupsStartPage(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  ++p->page;
  return Send(p, "%%Page: " + std::to_string(p->page) + " " + std::to_string(p->page) + "\n") ? 1 : 0;
}

int CupsDrawPicture(void* printer, int x, int y, const DrawSurface* source, int width, int height, float scale,
                    float offsetX) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  const double toPoints = 72.0 / kDotsPerInch;
  double left = (scale * x - offsetX) * toPoints, top = scale * y * toPoints;
  double w = scale * width * toPoints, h = scale * height * toPoints;
  double pageHeight = p->metrics.physicalHeight * toPoints;
  char head[256];
  snprintf(head, sizeof head,
           "gsave %.3f %.3f translate %.3f %.3f scale\n%d %d 8 [%d 0 0 -%d 0 %d] currentfile /ASCIIHexDecode filter "
           "false 3 colorimage\n",
           left, pageHeight - top - h, w, h, width, height, width, height, height);
  if (!Send(p, head)) return 0;
  static const char hex[] = "0123456789ABCDEF";
  std::string line;
  for (int row = 0; row < height; ++row) {
    const uint32_t* pixels = source->pixels + static_cast<size_t>(source->height - 1 - row) * source->width;
    line.clear();
    for (int col = 0; col < width; ++col)
      for (int shift = 16; shift >= 0; shift -= 8) {
        uint32_t v = (pixels[col] >> shift) & 0xFF;
        line += hex[v >> 4];
        line += hex[v & 15];
      }
    line += '\n';
    if (!Send(p, line)) return 0;
  }
  return Send(p, ">\ngrestore\n") ? 1 : 0;
}

int CupsEndPage(void* printer) { return Send(static_cast<CupsPrinter*>(printer), "showpage\n") ? 1 : 0; }

int CupsEndDoc(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!Send(p, "%%Trailer\n%%Pages: " + std::to_string(p->page) + "\n%%EOF\n")) return 0;
  return cupsFinishDocument(CUPS_HTTP_DEFAULT, p->dest->name) == IPP_STATUS_OK ? 1 : 0;
}

void CupsAbortDoc(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (p->job > 0) cupsCancelJob(p->dest->name, p->job);
}

void CupsClose(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p) return;
  cupsFreeDests(1, p->dest);
  delete p;
}

uint32_t CupsLastError(void* printer) { return static_cast<CupsPrinter*>(printer)->error; }

const PrintSpooler kCupsSpooler = {CupsOpen,  CupsStartDoc, CupsMetrics,  CupsStartPage, CupsDrawPicture,
                                   CupsEndPage, CupsEndDoc, CupsAbortDoc, CupsClose,     CupsLastError};

std::atomic<const PrintSpooler*> currentSpooler{&kCupsSpooler};

}  // namespace

const PrintSpooler* PrintSpoolerCups() { return &kCupsSpooler; }
const PrintSpooler* PrintSpoolerCurrent() { return currentSpooler.load(); }
void PrintSpoolerReplace(const PrintSpooler* spooler) { currentSpooler.store(spooler ? spooler : &kCupsSpooler); }
