// The fax slots on the fax imaging library: the fax on the line is the scenario's
// fixture document, converted like a document in memory with FaxConvert (placeholder
// fixtures that are no fax are copied as they are); the transmission report is drawn
// by FaxWriteSendReport; sending captures the document.
#include <string.h>

#include <fstream>
#include <sstream>

#include "common/strings.h"
#include "fax/fax_convert.h"
#include "fax/fax_print.h"
#include "platform/clock.h"
#include "standins/host/host_internal.h"
#include "standins/host/host_slots.h"

namespace {

const char* const kExtensions[4] = {".sff", ".pdf", ".tif", ".png"};
constexpr int kPdfFormat = 1;  // index of the PDF in kExtensions
constexpr int kPngFormat = 3;  // index of the PNG in kExtensions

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

bool CheckBase(HostDialog* d, const char* slot, const char* basePath) {
  if (basePath && basePath[0] == '/') return true;
  HostFinding(d, std::string(slot) + " with the base path " + (basePath ? basePath : "NULL"));
  return false;
}

// The host's converter: FaxConvert of the document for the wanted files the script lets
// succeed. A PDF document that the imaging cannot read (no PDF converter bound) is kept
// as the PDF file unchanged, so a sent PDF is still on file. Returns the bits written.
int32_t ConvertDocument(HostDialog* d, const uint8_t* data, int32_t length, const char* basePath, int32_t wanted,
                        int* pages) {
  int32_t allowed = wanted & ~d->script.faxConvertFails;
  int32_t written = FaxConvert(data, length, basePath, allowed, pages);
  if (*pages == 0 && DocumentFormat(data, static_cast<size_t>(length)) == kPdfFormat && (allowed & FaxFormatPDF) &&
      WriteFile(WithExtension(basePath, ".pdf"), data, static_cast<size_t>(length))) {
    written |= FaxFormatPDF;
  }
  return written;
}

// The fax received on the line: the scenario's document fixture (SFF, else TIFF, else
// PDF). Empty with *path empty when the scenario names none.
std::string ReceivedDocument(HostDialog* d, std::string* path) {
  static const int kOrder[3] = {0, 2, 1};
  path->clear();
  for (int bit : kOrder) {
    if (d->script.faxFiles[bit].empty()) continue;
    *path = d->script.faxFiles[bit];
    bool ok;
    std::string bytes = ReadFile(*path, &ok);
    if (!ok) HostFinding(d, "scenario fax file missing: " + *path);
    return bytes;
  }
  return std::string();
}

// Fixture files that are no readable fax (placeholders of a test) are handed out as
// they are: each wanted file whose fixture the scenario names is copied. Returns the
// bits written.
int32_t CopyFixtures(HostDialog* d, const char* basePath, int32_t wanted) {
  int32_t written = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(wanted & (1 << bit)) || d->script.faxFiles[bit].empty()) continue;
    bool ok;
    std::string bytes = ReadFile(d->script.faxFiles[bit], &ok);
    if (ok && WriteFile(WithExtension(basePath, kExtensions[bit]), bytes.data(), bytes.size())) written |= 1 << bit;
  }
  return written;
}

std::string Mask(int32_t mask) { return std::to_string(mask); }

// The names of the formats in mask, as "tif, png".
std::string FormatNames(int32_t mask) {
  std::string names;
  for (int bit = 0; bit < 4; ++bit) {
    if (mask & (1 << bit)) names += std::string(names.empty() ? "" : ", ") + (kExtensions[bit] + 1);
  }
  return names;
}

// When the host reports scenario gaps: what was wrong with the fax on the line, once per
// dialog: none named, one that is no fax or cannot be read (nothing was received), or one
// that could not be made into every file the module asked for.
void ReportReceivedFax(HostDialog* d, const std::string& path, int format, int pages, int32_t missing) {
  if (!d->host->config.scenarioGapsAreFindings || d->noFaxReported) return;
  if (path.empty()) {
    HostFinding(d, "FaxRxToFiles: no fax on the line: the script of this fax call names no fax-file");
  } else if (format < 0 || format == kPngFormat) {
    HostFinding(d, "the fax file " + path + " is no fax (neither SFF, TIFF nor PDF): nothing was received");
  } else if (pages == 0 && format != kPdfFormat) {
    HostFinding(d, "the fax file " + path +
                       " cannot be read as a fax (cut short or damaged; the log in appdata/log/ says why): "
                       "nothing was received");
  } else if (missing) {
    std::string why = format == kPdfFormat ? " (a PDF fax needs the PDF converter, which this host does not load)" : "";
    HostFinding(d, "the fax file " + path + " could not be converted to " + FormatNames(missing) + why);
  } else {
    return;
  }
  d->noFaxReported = true;
}

// Why the document of a fax to send is no fax the fax service can send: empty when it
// is one. A PDF is taken as it is when no PDF converter is bound (nothing can read it).
std::string UnsendableDocument(HostDialog* d, const JobRequest* request) {
  const auto* data = static_cast<const uint8_t*>(request->data);
  int format = DocumentFormat(data, static_cast<size_t>(request->contentSize));
  if (format < 0 || format == kPngFormat) return "no fax (neither SFF, TIFF nor PDF)";
  if (format == kPdfFormat && !FaxPdfSupported()) return "";
  int pages = 0;
  FaxConvert(data, request->contentSize, d->host->config.outputDir.c_str(), 0, &pages);
  return pages > 0 ? "" : "no readable fax (cut short, damaged or without pages)";
}

}  // namespace

int32_t HostSlotFaxRxToFiles(int32_t faxHandle, const char* basePath, int32_t wanted, int32_t* pageCount) {
  HostDialog* d = HostSlotEnter("FaxRxToFiles", nullptr);
  if (!d || !CheckBase(d, "FaxRxToFiles", basePath)) return 0;
  if (faxHandle != d->ctx.FaxHandle) HostFinding(d, "FaxRxToFiles with a handle not of this call");
  std::string path;
  std::string document = ReceivedDocument(d, &path);
  int pages = 0;
  int32_t written = 0;
  int format = document.empty() ? -1 : DocumentFormat(document.data(), document.size());
  bool gaps = d->host->config.scenarioGapsAreFindings;
  if (!document.empty() && (!gaps || (format >= 0 && format != kPngFormat))) {
    // A placeholder is not handed to the imaging at all, so its log stays quiet.
    if (format >= 0) {
      written = ConvertDocument(d, reinterpret_cast<const uint8_t*>(document.data()),
                                static_cast<int32_t>(document.size()), basePath, wanted, &pages);
    }
    // A scenario's fax that cannot be read is received as nothing, as on a real line;
    // a test's placeholder is handed out as it is.
    if (pages == 0 && !gaps) {
      written = CopyFixtures(d, basePath, wanted & ~d->script.faxConvertFails);
      pages = d->script.faxPages;
    }
  }
  ReportReceivedFax(d, path, format, pages, wanted & ~d->script.faxConvertFails & ~written);
  if (pageCount) *pageCount = pages;
  HostLog(d, "FaxRxToFiles " + std::string(basePath) + " wanted " + Mask(wanted) + " -> " + Mask(written) +
                 ", " + std::to_string(pages) + " page(s)" + (path.empty() ? ", no fax on the line" : ""));
  return written;
}

int32_t HostSlotFaxDataToFiles(const void* data, int32_t byteCount, const char* basePath, int32_t wanted,
                               int32_t* pageCount) {
  HostDialog* d = HostSlotEnter("FaxDataToFiles", nullptr);
  if (!d || !CheckBase(d, "FaxDataToFiles", basePath)) return 0;
  if (!data || byteCount <= 0) {
    if (pageCount) *pageCount = 0;
    HostLog(d, "FaxDataToFiles without a document -> 0");
    return 0;
  }
  int pages = 0;
  int32_t written = ConvertDocument(d, static_cast<const uint8_t*>(data), byteCount, basePath, wanted, &pages);
  if (pageCount) *pageCount = pages;
  HostLog(d, "FaxDataToFiles " + std::to_string(byteCount) + " bytes " + basePath + " wanted " + Mask(wanted) +
                 " -> " + Mask(written) + ", " + std::to_string(pages) + " page(s)");
  return written;
}

int32_t HostSlotFaxReportPdf(const FaxReport* report, const void* data, int32_t byteCount, const char* basePath) {
  HostDialog* d = HostSlotEnter("FaxReportPdf", nullptr);
  if (!d || !CheckBase(d, "FaxReportPdf", basePath)) return 0;
  if (!report) {
    HostFinding(d, "FaxReportPdf without a report");
    return 0;
  }
  int32_t ok = 0;
  if (!d->script.faxReportFails) {
    ok = FaxWriteSendReport(report, static_cast<const uint8_t*>(data), byteCount, basePath) ? 1 : 0;
  }
  HostLog(d, "FaxReportPdf " + WithExtension(basePath, ".report.pdf") + " -> " + std::to_string(ok));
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
  // A scenario's document that is no fax is refused before dialling, as the fax service
  // refuses it; a test's placeholder is sent as it is.
  std::string unsendable = d->host->config.scenarioGapsAreFindings ? UnsendableDocument(d, request) : "";
  if (!unsendable.empty()) {
    d->faxRefused = true;
    d->ctx.EndCause = 0;
    d->ctx.FaxRate = 0;
    d->ctx.FaxPages = 0;
    HostFinding(d, "SendFax: the request's document is " + unsendable + ": the fax service refused it");
    HostLog(d, "SendFax " + std::string(number ? number : "NULL") + " " + std::to_string(request->contentSize) +
                   " bytes -> refused, nothing sent");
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
  if (outcome.holdMs > 0) {
    HostLog(d, "SendFax " + std::string(number ? number : "NULL") + " holds the line for " +
                   std::to_string(outcome.holdMs) + " ms");
    PlatformSleepMs(static_cast<uint32_t>(outcome.holdMs));
  }
  if (outcome.whileSending) {
    HostSideDialog* side = outcome.whileSending.get();
    HostLog(d, "SendFax runs a dialog on " + side->call.module + " while the fax is on the line");
    side->ran = HostRunDialog(d->host, side->call, &side->result) == 1;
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
