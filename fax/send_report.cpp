// The transmission report ("Faxsendebericht"): the first page of a sent fax moved down
// by 600 rows, a framed block of labelled lines drawn above it (sender, recipient,
// times, pages, rate and resolution, status), written as a one-page PDF.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/times.h"
#include "dialog/framework/dialog_context.h"
#include "fax/fax_convert.h"
#include "fax/fax_pages.h"
#include "fax/fax_print.h"
#include "fax/pdf_writer.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "platform/text_render.h"

namespace {

// The report font: Arial, 40 pixels high, medium weight.
const char kReportFace[] = "Arial";
constexpr int kFontHeight = 40;
constexpr int kFontWeight = 500;
// Geometry, from the font height: labels end at 360, values start at 370, lines 48 apart.
constexpr int kLabelRight = (20 + kFontHeight) * 6;
constexpr int kValueLeft = kLabelRight + 10;
constexpr int kLineStep = kFontHeight * 12 / 10;
constexpr int kTitleTop = 120;
constexpr int kFirstLineTop = kTitleTop + kLineStep + kLineStep / 3;
// The band above the moved page and the frame inside it.
constexpr int kBandRows = 600;
constexpr int kFrameMargin = 100;
constexpr int kFrameBottom = 550;
// The cause of a transfer broken off by the remote station.
constexpr int32_t kCauseRemoteAbort = 0x3314;
constexpr size_t kValueSize = 128;

const char* PageEnding(int count) { return count == 1 ? "" : "n"; }

// The first page of TIFF data (fitted to the fax page) and the document's page count,
// which the page count routine takes from a file.
int FirstTiffPage(Bmp** pages, const uint8_t* data, int32_t length, int* documentPages) {
  char name[4096];
  if (!FaxWriteTempFile(data, length, "tif", name, sizeof name)) return 0;
  *documentPages = TIFFPageCount(name);
  unlink(name);
  return TIFFParseEx(pages, data, length, 1, 1);
}

// Copies a fixed field of the record, which may fill its whole size, into a text.
void FieldText(char* out, size_t size, const char* field, size_t fieldSize) {
  size_t n = strnlen(field, fieldSize);
  if (n >= size) n = size - 1;
  memcpy(out, field, n);
  out[n] = '\0';
}

void DrawReport(Bmp* page, const FaxReport* report, int documentPages) {
  // The picture moves down within the page; its bottom rows fall off.
  int width = page->width, height = page->height;
  int band = kBandRows < height ? kBandRows : height;
  memmove(page->pixels, page->pixels + static_cast<size_t>(band) * width,
          static_cast<size_t>(height - band) * width * sizeof(uint32_t));
  for (int y = 0; y < band; ++y) {
    uint32_t* row = BmpRow(page, y);
    for (int x = 0; x < width; ++x) row[x] = BmpWhite;
  }
  DrawContext* dc = static_cast<DrawContext*>(page->dc);
  DrawRectangle(dc, kFrameMargin, kFrameMargin, width - kFrameMargin, kFrameBottom);
  TextFont* font = TextFontCreate(kReportFace, kFontHeight, kFontWeight);
  if (!font) {
    LogPrintf("error: report font '%s' not available", kReportFace);
    return;
  }
  dc->font = font;
  TextDrawLine(dc, kValueLeft, kTitleTop, "Faxsendebericht", TextAlignCenter);

  char sender[129], number[129], station[33];
  FieldText(sender, sizeof sender, report->sender, sizeof report->sender);
  FieldText(number, sizeof number, report->number, sizeof report->number);
  FieldText(station, sizeof station, report->remoteStationId, sizeof report->remoteStationId);
  char times[2][kValueSize];
  TimeFormatLong(report->startTime, times[0], kValueSize);
  TimeFormatLong(report->endTime, times[1], kValueSize);
  int sent = report->pagesSent;
  std::string values[7];
  values[0] = sender;
  values[1] = station[0] ? std::string(number) + " ('" + station + "')" : std::string(number);
  values[2] = times[0];
  values[3] = times[1];
  values[4] = std::to_string(documentPages) + " Seite" + PageEnding(documentPages);
  if (documentPages != sent)
    values[4] += " (" + std::to_string(sent) + " Seite" + PageEnding(sent) + " \xFC" "bertragen)";
  values[5] = std::to_string(report->rate) + " bps, " + (report->options ? "hohe" : "normale") + " Aufl\xF6sung";
  values[6] = report->cause == kCauseRemoteAbort
                  ? "3314/Verbindungsabbau w\xE4hrend der \xDC" "bertragung (Abbruch Gegenstelle)"
                  : "OK";
  // Each value is held to the size of its text field.
  for (std::string& value : values)
    if (value.size() > kValueSize - 1) value.resize(kValueSize - 1);
  // "\334" is 0xDC in octal: a hex escape would swallow the b that follows.
  static const char* const labels[7] = {"Von:", "An:", "Beginn:", "Ende:", "Umfang:", "\334bertragung:",
                                        "Status:"};
  for (int i = 0; i < 7; ++i) {
    int top = kFirstLineTop + i * kLineStep;
    TextDrawLine(dc, kLabelRight, top, labels[i], TextAlignRight);
    TextDrawLine(dc, kValueLeft, top, values[i].c_str(), TextAlignLeft);
  }
  dc->font = nullptr;
  TextFontDelete(font);
}

}  // namespace

int FaxWriteSendReport(const FaxReport* report, const uint8_t* data, int32_t length, const char* basePath) {
  if (!report || !data || length < 1 || !basePath) return 0;
  Bmp* pages = nullptr;
  int count = 0, documentPages = 0;
  if (FaxDataKind(data, length) == FaxDataTIFF) {
    count = FirstTiffPage(&pages, data, length, &documentPages);
  } else {
    // The report shows the first page only: the others are counted, not decoded.
    SFFPageReader reader;
    documentPages = SFFPagesOpen(&reader, data, static_cast<uint32_t>(length));
    pages = documentPages > 0 ? static_cast<Bmp*>(calloc(1, sizeof(Bmp))) : nullptr;
    count = pages && SFFPagesRead(&reader, pages) ? 1 : 0;
  }
  if (count <= 0 || !pages) {
    LogPrintf("error writing fax report: can't parse data");
    FaxPagesFree(pages, count > 0 ? count : 0);
    return 0;
  }
  char path[4096];
  StrLCopy(path, basePath, sizeof path);
  PathSetExtension(path, sizeof path, "report.pdf");
  int written = 0;
  if (BmpCreateDC(&pages[0])) {
    DrawReport(&pages[0], report, documentPages);
    written = PDFWriteFile(path, &pages[0], 1);
    if (!written) LogPrintf("error writing fax report: can't write pdf");
  }
  FaxPagesFree(pages, count);
  return written;
}
