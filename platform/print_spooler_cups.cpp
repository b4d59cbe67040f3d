// The CUPS spooler: opening a printer looks its queue and default medium up on the
// print server; a document is drawn into a compact PDF in memory and sent whole, with
// its length, as one Print-Job request on a connection of its own when it ends.
// Each exchange with the server (the look-up, and the job's connect, send and answer)
// ends within one deadline as a whole (PrintTimeoutSeconds): a silent server and one
// that answers a byte at a time cost the same. A job that breaks off before its last
// byte was sent leaves the server a request shorter than its length, which it drops: no
// job, held or otherwise, stays behind, not even when this process is killed while
// sending. A job whose bytes all arrived but whose answer did not come in time has no
// number to cancel it by: its failure says that it may still print.
#include <cups/cups.h>
#include <stdio.h>
#include <string.h>

#include <errno.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>

#include "platform/last_error.h"
#include "platform/print_deadline.h"
#include "platform/print_job_pdf.h"
#include "platform/print_media.h"
#include "platform/print_queue_media.h"
#include "platform/print_queue_memory.h"
#include "platform/print_spooler.h"

namespace {

// How often a wait of the library for the server looks at the deadline.
constexpr double kWaitStepSeconds = 1.0;
constexpr const char* kDocumentFormat = "application/pdf";
constexpr size_t kSendChunk = 65536;

using Clock = std::chrono::steady_clock;

struct CupsPrinter {
  http_t* http = nullptr;
  Clock::time_point deadline;  // of the exchange on the connection
  PrintDeadlineWatch watch;    // ends the connection at the deadline
  bool timedOut = false;       // a wait for the server was given up
  KnownQueue queue;
  PrinterMetrics metrics = {};
  bool started = false;   // a document is being drawn
  std::string title;      // its name
  std::string document;   // its PDF so far
  PrintJobPdf pdf;
  PrintError error = {};
};

void SetError(PrintError* error, uint32_t code, const std::string& reason) {
  error->code = code;
  snprintf(error->reason, sizeof error->reason, "%s", reason.c_str());
}

// Called by the library when the server has not answered for kWaitStepSeconds: waits
// on until the deadline.
int WaitOnUntilDeadline(http_t*, void* state) {
  CupsPrinter* p = static_cast<CupsPrinter*>(state);
  if (Clock::now() < p->deadline) return 1;
  p->timedOut = true;
  return 0;
}

bool PastDeadline(CupsPrinter* p) { return p->timedOut || Clock::now() >= p->deadline; }

// The error of a failed exchange on the printer's connection: the deadline passed (and
// the job may still print when all of it was sent), the connection broke off, or the
// server refused with its reason (code).
void TakeCupsError(CupsPrinter* p, uint32_t code, ipp_t* response, bool jobSent = false) {
  if (PastDeadline(p)) {
    std::string reason =
        "the print server did not answer within " + std::to_string(PrintTimeoutSeconds()) + " s";
    SetError(&p->error, kErrorTimeout, jobSent ? reason + "; the job may still print" : reason);
  } else if (!response || cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
    // Without an answer the reason is the system's for the lost connection; the
    // library's own text is then often "Success".
    int err = p->http && !response ? httpError(p->http) : 0;
    const char* why = err ? strerror(err) : cupsLastErrorString();
    if (!response && (!why || !*why || !strcmp(why, "Success"))) why = strerror(ECONNRESET);
    if (!why) why = "";
    SetError(&p->error, kErrorServerUnavailable, std::string("cannot reach the print server: ") + why);
  } else {
    SetError(&p->error, code, cupsLastErrorString() ? cupsLastErrorString() : "");
  }
}

// Ends the exchange: the watch, then the connection.
void CloseConnection(CupsPrinter* p) {
  if (p->watch.Stop()) p->timedOut = true;
  if (p->http) httpClose(p->http);
  p->http = nullptr;
}

// Opens a connection to the server for one exchange, which must end by the deadline
// from now; false with the error kept.
bool Connect(CupsPrinter* p) {
  p->timedOut = false;
  p->deadline = Clock::now() + std::chrono::seconds(PrintTimeoutSeconds());
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(p->deadline - Clock::now()).count());
  p->http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms > 0 ? ms : 1, nullptr);
  if (!p->http) {
    if (PastDeadline(p)) {
      TakeCupsError(p, kErrorTimeout, nullptr);
    } else {
      SetError(&p->error, kErrorServerUnavailable, std::string("cannot reach the print server: ") + cupsServer());
    }
    return false;
  }
  httpSetTimeout(p->http, kWaitStepSeconds, WaitOnUntilDeadline, p);
  if (!p->watch.Start(httpGetFd(p->http), p->deadline)) {
    SetError(&p->error, kErrorNotEnoughMemory, "");
    CloseConnection(p);
    return false;
  }
  return true;
}

bool AppendToDocument(void* state, const char* data, size_t size) {
  try {
    static_cast<CupsPrinter*>(state)->document.append(data, size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Ends the document being drawn and lets its memory go.
void DropDocument(CupsPrinter* p) {
  p->started = false;
  std::string().swap(p->document);
}

// The Print-Job request of the finished document: its attributes, then the PDF.
// The job's number, or 0 with the error kept.
int SendJob(CupsPrinter* p) {
  if (!Connect(p)) return 0;
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, p->queue.uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, p->title.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, kDocumentFormat);
  // The pages are laid out on this medium already: the queue must neither change the
  // paper nor scale them again.
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, p->queue.media.name);
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
  // The length covers the request's attributes and the document behind them.
  http_status_t status =
      cupsSendRequest(p->http, request, p->queue.resource.c_str(), ippLength(request) + p->document.size());
  ippDelete(request);
  size_t at = 0;
  while (status == HTTP_STATUS_CONTINUE && at < p->document.size()) {
    size_t size = p->document.size() - at < kSendChunk ? p->document.size() - at : kSendChunk;
    status = cupsWriteRequestData(p->http, p->document.data() + at, size);
    if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK) at += size;
  }
  // The last write may already have read the server's status line (200).
  bool sent = (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK) && at == p->document.size();
  ipp_t* response = sent ? cupsGetResponse(p->http, p->queue.resource.c_str()) : nullptr;
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    // Whether the library had all of the request on its way when the deadline passed:
    // then the server may hold the whole job.
    TakeCupsError(p, kErrorPrintCancelled, response, sent);
    ippDelete(response);
    return 0;
  }
  ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
  int job = id ? ippGetInteger(id, 0) : 0;
  ippDelete(response);
  return job > 0 ? job : 1;
}

// Asks the server on the open connection for the queue of the name: its printer-uri,
// and for a class its first member's name as the option "member-name" (null when the
// server does not know it or did not answer; the error is then kept). The library's own
// look-up is not used: it also asks for the default queue on a connection of its own.
cups_dest_t* AskForQueue(CupsPrinter* p, const char* printer) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   printer);
  static const char* const kWanted[] = {"printer-name", "printer-uri-supported", "member-names"};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
  ipp_t* response = cupsDoRequest(p->http, request, "/");
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    TakeCupsError(p, kErrorInvalidPrinterName, response);
    ippDelete(response);
    return nullptr;
  }
  ipp_attribute_t* name = ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
  ipp_attribute_t* supported = ippFindAttribute(response, "printer-uri-supported", IPP_TAG_URI);
  ipp_attribute_t* members = ippFindAttribute(response, "member-names", IPP_TAG_NAME);
  cups_dest_t* dest = nullptr;
  cupsAddDest(name ? ippGetString(name, 0, nullptr) : printer, nullptr, 0, &dest);
  if (dest) {
    dest->num_options = cupsAddOption("printer-uri-supported", supported ? ippGetString(supported, 0, nullptr) : uri,
                                      dest->num_options, &dest->options);
    const char* member = members ? ippGetString(members, 0, nullptr) : nullptr;
    if (member && *member) dest->num_options = cupsAddOption("member-name", member, dest->num_options, &dest->options);
  } else {
    SetError(&p->error, kErrorNotEnoughMemory, "");
  }
  ippDelete(response);
  return dest;
}

// Refuses paper the server stated that is not printed on, saying what it stated.
void RefusePaper(CupsPrinter* p, const PrintMedia& m) {
  char reason[sizeof p->error.reason];
  snprintf(reason, sizeof reason,
           "the print server states paper of %.2f x %.2f mm, margins %.2f, %.2f, %.2f, %.2f mm; printed is "
           "paper of %d to %d mm a side, margins inside that leave %d x %d mm or more",
           m.width / 100.0, m.length / 100.0, m.left / 100.0, m.right / 100.0, m.top / 100.0, m.bottom / 100.0,
           PrintMediaMinSide / 100, PrintMediaMaxSide / 100, PrintMediaMinPrintable / 100,
           PrintMediaMinPrintable / 100);
  SetError(&p->error, kErrorInvalidFormSize, reason);
}

// The medium of the queue: its own default; for a class that states none, its first
// member's; A4 without margins when none is stated. False with the error kept when the
// deadline passed or the paper stated is not printed on.
bool FindMedia(CupsPrinter* p, cups_dest_t* dest) {
  p->queue.media = PrintMediaA4();
  PrintQueueMediaResult found = PrintQueueMedia(p->http, dest, &p->queue.media);
  const char* member = cupsGetOption("member-name", dest->num_options, dest->options);
  if (found == PrintQueueMediaNone && member && !PastDeadline(p)) {
    if (cups_dest_t* memberDest = AskForQueue(p, member)) {
      found = PrintQueueMedia(p->http, memberDest, &p->queue.media);
      cupsFreeDests(1, memberDest);
    }
  }
  if (PastDeadline(p)) {
    TakeCupsError(p, kErrorTimeout, nullptr);
    return false;
  }
  if (found == PrintQueueMediaUnusable) {
    RefusePaper(p, p->queue.media);
    return false;
  }
  if (found == PrintQueueMediaNone) p->queue.media = PrintMediaA4();
  return true;
}

// Looks the queue up on the open connection and takes its medium.
bool FindQueue(CupsPrinter* p, const char* printer) {
  cups_dest_t* dest = AskForQueue(p, printer);
  if (!dest) return false;
  p->queue.uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, p->queue.uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) >= HTTP_URI_STATUS_OK) {
    p->queue.resource = resource;
  } else {
    p->queue.resource = std::string("/printers/") + dest->name;
  }
  bool found = FindMedia(p, dest);
  cupsFreeDests(1, dest);
  if (!found) return false;
  p->metrics = PrintMediaMetrics(p->queue.media);
  return true;
}

void* CupsOpen(const char* printer, PrintError* error) {
  PrintError ignored;
  if (!error) error = &ignored;
  *error = {};
  if (!printer || !*printer) {
    SetError(error, kErrorInvalidPrinterName, "no printer named");
    return nullptr;
  }
  CupsPrinter* p = new (std::nothrow) CupsPrinter;
  if (!p) {
    SetError(error, kErrorNotEnoughMemory, "");
    return nullptr;
  }
  // A queue tested a moment ago is not asked for again.
  if (PrintQueueRecall(printer, &p->queue)) {
    p->metrics = PrintMediaMetrics(p->queue.media);
    return p;
  }
  bool found = Connect(p) && FindQueue(p, printer);
  CloseConnection(p);  // the document goes on a connection of its own
  if (!found) {
    *error = p->error;
    delete p;
    return nullptr;
  }
  PrintQueueRemember(printer, p->queue);
  return p;
}

// Starts the document in memory; the server hears of it when it ends.
int CupsStartDoc(void* printer, const char* documentName) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (p->started) return 0;
  p->title = documentName ? documentName : "";
  p->started = PrintJobPdfBegin(&p->pdf, AppendToDocument, p, PrintMediaPoints(p->queue.media.width),
                                PrintMediaPoints(p->queue.media.length));
  if (!p->started) {
    SetError(&p->error, kErrorNotEnoughMemory, "");
    DropDocument(p);
    return 0;
  }
  return 1;
}

void CupsMetrics(void* printer, PrinterMetrics* out) { *out = static_cast<CupsPrinter*>(printer)->metrics; }

int CupsStartPage(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->started) return 0;
  PrintJobPdfStartPage(&p->pdf);
  return 1;
}

// Device pixels count from the printable area's corner; the PDF page from the paper's.
int CupsDrawPicture(void* printer, int x, int y, const DrawSurface* source, int width, int height, float scale,
                    float offsetX) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->started) return 0;
  double left = static_cast<double>(scale) * x - offsetX + p->metrics.physicalOffsetX;
  double top = static_cast<double>(scale) * y + p->metrics.physicalOffsetY;
  if (!PrintJobPdfDrawImage(&p->pdf, source, width, height, PrintDotsToPoints(left), PrintDotsToPoints(top),
                            PrintDotsToPoints(static_cast<double>(scale) * width),
                            PrintDotsToPoints(static_cast<double>(scale) * height))) {
    SetError(&p->error, kErrorNotEnoughMemory, "");
    return 0;
  }
  return 1;
}

int CupsEndPage(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->started || !PrintJobPdfEndPage(&p->pdf)) {
    SetError(&p->error, kErrorNotEnoughMemory, "");
    return 0;
  }
  return 1;
}

// Sends the finished document and reads the server's answer: the job number.
int CupsEndDoc(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->started) return 0;
  if (!PrintJobPdfEnd(&p->pdf)) {
    SetError(&p->error, kErrorNotEnoughMemory, "");
    DropDocument(p);
    return 0;
  }
  int job = SendJob(p);
  CloseConnection(p);
  DropDocument(p);
  return job;
}

// Nothing of a document reaches the server before it ends.
void CupsAbortDoc(void* printer) { DropDocument(static_cast<CupsPrinter*>(printer)); }

void CupsClose(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p) return;
  CloseConnection(p);
  delete p;
}

void CupsLastError(void* printer, PrintError* error) { *error = static_cast<CupsPrinter*>(printer)->error; }

const PrintSpooler kCupsSpooler = {CupsOpen,  CupsStartDoc, CupsMetrics,  CupsStartPage, CupsDrawPicture,
                                   CupsEndPage, CupsEndDoc, CupsAbortDoc, CupsClose,     CupsLastError};

std::atomic<const PrintSpooler*> currentSpooler{&kCupsSpooler};

}  // namespace

const PrintSpooler* PrintSpoolerCups() { return &kCupsSpooler; }
const PrintSpooler* PrintSpoolerCurrent() { return currentSpooler.load(); }
void PrintSpoolerReplace(const PrintSpooler* spooler) { currentSpooler.store(spooler ? spooler : &kCupsSpooler); }
