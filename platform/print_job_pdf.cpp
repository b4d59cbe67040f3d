// The print job's PDF: objects 1 (catalog) and 2 (page tree) are written last, when the
// pages are known; images, contents and pages take the numbers from 3 on in the order
// they are written, and the cross-reference table lists every offset at the end.
#include "platform/print_job_pdf.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/raster_samples.h"

namespace {

// Turns drawn surfaces into a PDF that reaches the sink piece by piece. The calls run Begin, then
// StartPage, the DrawImage calls and EndPage for each page, and End last. Put is the one way to
// the sink and advances job->written, which OpenObject reads as the offset of the object it
// starts; bytes sent around Put would make later offsets wrong. A false result leaves a document
// cut short, since bytes already handed over are not taken back.
constexpr int kCatalogObject = 1;
constexpr int kPagesObject = 2;

bool Put(PrintJobPdf* job, const char* data, size_t size) {
  if (!job->sink(job->sinkState, data, size)) return false;
  job->written += size;
  return true;
}

bool PutText(PrintJobPdf* job, const std::string& text) { return Put(job, text.data(), text.size()); }

// Holds at most 511 characters and cuts the rest silently, so text of open length (page content,
// image list, kids) is joined on outside it.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, not what it stored, so the count is clamped to the
  // buffer.
  return std::string(text, n < 0 ? 0 : n >= static_cast<int>(sizeof text) ? sizeof text - 1 : static_cast<size_t>(n));
}

// A new object number whose offset is noted when it is opened.
int NewObject(PrintJobPdf* job) {
  job->offsets.push_back(0);
  // The size after the push is the number: Begin leaves two entries, so the first call gives 3.
  return static_cast<int>(job->offsets.size());
}

bool OpenObject(PrintJobPdf* job, int number) {
  // Object numbers start at 1 and the vector at 0: object 3 is noted in offsets[2].
  job->offsets[static_cast<size_t>(number - 1)] = job->written;
  return PutText(job, Format("%d 0 obj\n", number));
}

}  // namespace

bool PrintJobPdfBegin(PrintJobPdf* job, PrintJobSink sink, void* state, double pageWidth, double pageHeight) {
  job->sink = sink;
  job->sinkState = state;
  job->pageWidth = pageWidth;
  job->pageHeight = pageHeight;
  job->written = 0;
  job->offsets.assign(2, 0);  // the catalog and the page tree
  job->pageObjects.clear();
  job->pageImages.clear();
  job->pageContent.clear();
  // The four bytes above 127 in the second line mark the file as binary for programs that would
  // treat it as text.
  static const char kHeader[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  return Put(job, kHeader, sizeof kHeader - 1);
}

void PrintJobPdfStartPage(PrintJobPdf* job) {
  job->pageImages.clear();
  job->pageContent.clear();
}

bool PrintJobPdfDrawImage(PrintJobPdf* job, const DrawSurface* source, int width, int height, double left,
                          double top, double widthPt, double heightPt) {
  int cls = RasterColorClass(source, width, height);
  uint8_t* samples = nullptr;
  uint32_t size = RasterCompressSamples(&samples, source, width, height, cls);
  if (!samples) return false;
  int number = NewObject(job);
  bool ok = OpenObject(job, number) &&
            PutText(job, Format("<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                                "/BitsPerComponent %d /Filter /FlateDecode /Length %u >>\nstream\n",
                                width, height, cls == RasterColor ? "/DeviceRGB" : "/DeviceGray",
                                cls == RasterBilevel ? 1 : 8, size)) &&
            Put(job, reinterpret_cast<const char*>(samples), size) && PutText(job, "\nendstream\nendobj\n");
  // Released before ok is looked at, so a refusing sink does not leak the samples.
  free(samples);
  if (!ok) return false;
  // PDF measures y upwards from the bottom edge, so top is turned into the picture's lower edge:
  // on a page 842 points high, top 100 and height 200 give 542. The name uses the list's size
  // before the push below, which is the index EndPage writes for it.
  job->pageContent += Format("q %.3f 0 0 %.3f %.3f %.3f cm /Im%zu Do Q\n", widthPt, heightPt, left,
                             job->pageHeight - top - heightPt, job->pageImages.size());
  job->pageImages.push_back(number);
  return true;
}

bool PrintJobPdfEndPage(PrintJobPdf* job) {
  int content = NewObject(job);
  // The length counts pageContent alone; a page without pictures gets an empty stream.
  if (!OpenObject(job, content) ||
      !PutText(job, Format("<< /Length %zu >>\nstream\n", job->pageContent.size()) + job->pageContent +
                        "endstream\nendobj\n"))
    return false;
  std::string images;
  for (size_t i = 0; i < job->pageImages.size(); ++i) images += Format(" /Im%zu %d 0 R", i, job->pageImages[i]);
  int page = NewObject(job);
  if (!OpenObject(job, page) ||
      !PutText(job, Format("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %.3f %.3f] /Contents %d 0 R",
                           kPagesObject, job->pageWidth, job->pageHeight, content) +
                        " /Resources << /XObject <<" + images + " >> >> >>\nendobj\n"))
    return false;
  job->pageObjects.push_back(page);
  return true;
}

bool PrintJobPdfEnd(PrintJobPdf* job) {
  std::string kids;
  for (int page : job->pageObjects) kids += Format(" %d 0 R", page);
  if (!OpenObject(job, kPagesObject) ||
      !PutText(job, "<< /Type /Pages /Kids [" + kids + Format(" ] /Count %zu >>\nendobj\n", job->pageObjects.size())))
    return false;
  if (!OpenObject(job, kCatalogObject) ||
      !PutText(job, Format("<< /Type /Catalog /Pages %d 0 R >>\nendobj\n", kPagesObject)))
    return false;
  // Taken before the table is sent, because startxref must point at its first byte.
  uint64_t xref = job->written;
  // One more than the objects, for the free entry 0: a single page with one picture has objects 1
  // to 5 and a size of 6.
  std::string table = Format("xref\n0 %zu\n0000000000 65535 f \n", job->offsets.size() + 1);
  // Each entry must be exactly 20 bytes, hence the padded digits and the space before the newline.
  for (uint64_t offset : job->offsets) table += Format("%010llu 00000 n \n", static_cast<unsigned long long>(offset));
  table += Format("trailer\n<< /Size %zu /Root %d 0 R >>\nstartxref\n%llu\n%%%%EOF\n", job->offsets.size() + 1,
                  kCatalogObject, static_cast<unsigned long long>(xref));
  return PutText(job, table);
}
