// The fax slots, played from fixture files and script outcomes: the fax on the line is
// a set of files given by the scenario, a document in memory is written in its own
// form, sending captures the document, and the transmission report is a small PDF.
#include <string.h>

#include <fstream>
#include <sstream>

#include "common/strings.h"
#include "common/times.h"
#include "standins/host/host_internal.h"
#include "standins/host/host_slots.h"

namespace {

const char* const kExtensions[4] = {".sff", ".pdf", ".tif", ".png"};

std::string ReadFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

std::string WithExtension(const char* basePath, const char* extension) {
  char path[4096];
  StrLCopy(path, basePath, sizeof path);
  PathSetExtension(path, sizeof path, extension);
  return path;
}

// The format bit (index into kExtensions) of a document by its first bytes, or -1.
int DocumentFormat(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size >= 4 && memcmp(bytes, "Sfff", 4) == 0) return 0;
  if (size >= 4 && memcmp(bytes, "%PDF", 4) == 0) return 1;
  if (size >= 4 && (memcmp(bytes, "II*\0", 4) == 0 || memcmp(bytes, "MM\0*", 4) == 0)) return 2;
  if (size >= 4 && memcmp(bytes, "\x89PNG", 4) == 0) return 3;
  return -1;
}

// Writes the wanted forms that the fixtures hold (skipping `done`), returning the mask.
int32_t WriteFixtures(HostDialog* d, const char* basePath, int32_t wanted, int done) {
  int32_t written = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(wanted & (1 << bit)) || bit == done || d->script.faxFiles[bit].empty()) continue;
    bool ok;
    std::string bytes = ReadFile(d->script.faxFiles[bit], &ok);
    if (!ok) {
      HostFinding(d, "scenario fax file missing: " + d->script.faxFiles[bit]);
      continue;
    }
    if (WriteFile(WithExtension(basePath, kExtensions[bit]), bytes.data(), bytes.size())) written |= 1 << bit;
  }
  return written;
}

bool CheckBase(HostDialog* d, const char* slot, const char* basePath) {
  if (basePath && basePath[0] == '/') return true;
  HostFinding(d, std::string(slot) + " with the base path " + (basePath ? basePath : "NULL"));
  return false;
}

// PDF string literal of a Latin-1 text (WinAnsi font encoding).
std::string PdfText(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// A one-page PDF with the given lines in Helvetica.
std::string ReportPdf(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 12 Tf 60 780 Td 16 TL\n";
  for (const std::string& line : lines) content += PdfText(line) + " Tj T*\n";
  content += "ET\n";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string Bounded(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

int32_t HostSlotFaxRxToFiles(int32_t faxHandle, const char* basePath, int32_t wanted, int32_t* pageCount) {
  HostDialog* d = HostSlotEnter("FaxRxToFiles", nullptr);
  if (!d || !CheckBase(d, "FaxRxToFiles", basePath)) return 0;
  if (faxHandle != d->ctx.FaxHandle) HostFinding(d, "FaxRxToFiles with a handle not of this call");
  int32_t written = WriteFixtures(d, basePath, wanted, -1);
  if (pageCount) *pageCount = d->script.faxPages;
  HostLog(d, "FaxRxToFiles " + std::string(basePath) + " wanted " + std::to_string(wanted) + " -> " +
                 std::to_string(written));
  return written;
}

int32_t HostSlotFaxDataToFiles(const void* data, int32_t byteCount, const char* basePath, int32_t wanted,
                               int32_t* pageCount) {
  HostDialog* d = HostSlotEnter("FaxDataToFiles", nullptr);
  if (!d || !CheckBase(d, "FaxDataToFiles", basePath)) return 0;
  if (!data || byteCount <= 0) {
    HostLog(d, "FaxDataToFiles without a document -> 0");
    return 0;
  }
  int own = DocumentFormat(data, static_cast<size_t>(byteCount));
  int32_t written = 0;
  if (own >= 0 && (wanted & (1 << own)) &&
      WriteFile(WithExtension(basePath, kExtensions[own]), data, static_cast<size_t>(byteCount))) {
    written |= 1 << own;
  }
  written |= WriteFixtures(d, basePath, wanted, own);
  if (pageCount) *pageCount = d->script.faxPages;
  HostLog(d, "FaxDataToFiles " + std::to_string(byteCount) + " bytes " + basePath + " wanted " +
                 std::to_string(wanted) + " -> " + std::to_string(written));
  return written;
}

int32_t HostSlotFaxReportPdf(const FaxReport* report, const void* data, int32_t byteCount, const char* basePath) {
  HostDialog* d = HostSlotEnter("FaxReportPdf", nullptr);
  if (!d || !CheckBase(d, "FaxReportPdf", basePath)) return 0;
  if (!report) {
    HostFinding(d, "FaxReportPdf without a report");
    return 0;
  }
  char start[32], end[32];
  TimeFormatNumeric(report->startTime, start, sizeof start);
  TimeFormatNumeric(report->endTime, end, sizeof end);
  std::vector<std::string> lines = {
      "Sendebericht",
      std::string("Beginn: ") + start,
      std::string("Ende: ") + end,
      "Von: " + Bounded(report->sender, sizeof report->sender),
      "An: " + Bounded(report->number, sizeof report->number) + " " +
          Bounded(report->remoteStationId, sizeof report->remoteStationId),
      "Status: " + std::to_string(report->cause),
      "\xDC" "bertragung: " + std::to_string(report->rate) + " bps, options " + std::to_string(report->options),
      "Umfang: " + std::to_string(report->pagesSent) + " Seite(n), Dokument " + std::to_string(byteCount) +
          " Bytes",
  };
  (void)data;
  std::string path = WithExtension(basePath, ".report.pdf");
  std::string pdf = ReportPdf(lines);
  int32_t ok = WriteFile(path, pdf.data(), pdf.size()) ? 1 : 0;
  HostLog(d, "FaxReportPdf " + path + " -> " + std::to_string(ok));
  return ok;
}

int32_t HostSlotFaxRxPrint(int32_t faxHandle, const char* printer, const char* title) {
  HostDialog* d = HostSlotEnter("FaxRxPrint", nullptr);
  if (!d) return 0;
  if (faxHandle != d->ctx.FaxHandle) HostFinding(d, "FaxRxPrint with a handle not of this call");
  ScriptOutcome outcome;
  if (!d->script.prints.empty()) {
    outcome = d->script.prints.front();
    d->script.prints.pop_front();
  }
  if (outcome.ok) {
    int number;
    {
      std::lock_guard<std::mutex> lock(d->host->mutex);
      number = ++d->host->printCount;
    }
    std::ofstream(HostOutputFile(d->host, "printed", number, std::string(printer ? printer : "") + ".txt"))
        << "printer: " << (printer ? printer : "") << "\ntitle: " << (title ? title : "") << "\npages: "
        << d->script.faxPages << "\n";
  }
  HostLog(d, std::string("FaxRxPrint '") + (printer ? printer : "") + "' '" + (title ? title : "") + "' -> " +
                 (outcome.ok ? "1" : "0"));
  return outcome.ok ? 1 : 0;
}

int32_t HostSlotSendFax(DialogContext* ctx, const char* number, int32_t zero, JobRequest* request) {
  HostDialog* d = HostSlotEnter("SendFax", ctx);
  if (!d) return 0;
  if (zero != 0) HostFinding(d, "SendFax with " + std::to_string(zero) + " as its third value");
  if (!request || !request->data || request->contentSize <= 0) {
    HostFinding(d, "SendFax without a document");
    return 0;
  }
  int count;
  {
    std::lock_guard<std::mutex> lock(d->host->mutex);
    count = ++d->host->faxSendCount;
  }
  int format = DocumentFormat(request->data, static_cast<size_t>(request->contentSize));
  std::string name = std::string(number ? number : "") + (format >= 0 ? kExtensions[format] : ".bin");
  std::string captured = HostOutputFile(d->host, "sent", count, name);
  WriteFile(captured, request->data, static_cast<size_t>(request->contentSize));
  ScriptOutcome outcome;
  outcome.cause = 0x3490;  // normal call clearing after a send nobody scripted
  if (!d->script.faxSends.empty()) {
    outcome = d->script.faxSends.front();
    d->script.faxSends.pop_front();
  }
  if (outcome.movesRequest) HostMoveRequest(d);
  d->ctx.EndCause = outcome.cause;
  d->ctx.FaxRate = outcome.ok ? outcome.rate : 0;
  d->ctx.FaxOptions = outcome.highResolution ? 1 : 0;
  d->ctx.FaxFormat = 0;
  d->ctx.FaxPages = outcome.ok ? outcome.pages : 0;
  StrLCopy(d->ctx.RemoteStationId, outcome.station.c_str(), sizeof d->ctx.RemoteStationId);
  HostLog(d, "SendFax " + std::string(number ? number : "NULL") + " " + std::to_string(request->contentSize) +
                 " bytes -> " + (outcome.ok ? "sent" : "failed") + ", EndCause " + std::to_string(outcome.cause) +
                 ", captured " + captured);
  return outcome.ok ? 1 : 0;
}
