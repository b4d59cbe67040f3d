// The CUPS spooler: a printer is a connection of its own to the print server and the
// queue's default medium; a document is one Print-Job request whose PDF body is
// written while the pages are drawn. Every wait for the server is bounded: connecting
// by kConnectTimeoutMs, every later wait for the server to take or answer data by
// kAnswerTimeoutSeconds, so a stalled server costs a call at most about a quarter of a
// minute. A job that breaks off never completes its request, so the server keeps
// nothing of it: no held job stays behind, not even when this process is killed.
#include <cups/cups.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>
#include <string>

#include "platform/last_error.h"
#include "platform/print_job_pdf.h"
#include "platform/print_media.h"
#include "platform/print_queue_media.h"
#include "platform/print_spooler.h"

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr double kAnswerTimeoutSeconds = 10.0;
constexpr const char* kDocumentFormat = "application/pdf";

struct CupsPrinter {
  http_t* http = nullptr;
  bool timedOut = false;  // a wait for the server was given up
  std::string uri;        // the queue's printer-uri
  std::string resource;   // its path on the server
  PrintMedia media = {};
  PrinterMetrics metrics = {};
  bool sending = false;   // a Print-Job request body is open
  PrintJobPdf pdf;
  PrintError error = {};
};

void SetError(PrintError* error, uint32_t code, const std::string& reason) {
  error->code = code;
  snprintf(error->reason, sizeof error->reason, "%s", reason.c_str());
}

// Called by the library when the server has not answered for kAnswerTimeoutSeconds:
// gives the wait up.
int GiveUpWaiting(http_t*, void* state) {
  static_cast<CupsPrinter*>(state)->timedOut = true;
  return 0;
}

// The error of the last library call on the printer's connection: a given-up wait, a
// lost server, or code with the server's reason.
void TakeCupsError(CupsPrinter* p, uint32_t code) {
  char seconds[32];
  snprintf(seconds, sizeof seconds, "%.0f", kAnswerTimeoutSeconds);
  if (p->timedOut) {
    SetError(&p->error, kErrorTimeout, std::string("the print server did not answer within ") + seconds + " s");
  } else if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
    SetError(&p->error, kErrorServerUnavailable, std::string("cannot reach the print server: ") + cupsLastErrorString());
  } else {
    SetError(&p->error, code, cupsLastErrorString() ? cupsLastErrorString() : "");
  }
}

void CloseConnection(CupsPrinter* p) {
  if (p->http) httpClose(p->http);
  p->http = nullptr;
  p->sending = false;
}

bool SendToServer(void* state, const char* data, size_t size) {
  CupsPrinter* p = static_cast<CupsPrinter*>(state);
  return cupsWriteRequestData(p->http, data, size) == HTTP_STATUS_CONTINUE;
}

// Looks the queue up on the open connection and takes its medium.
bool FindQueue(CupsPrinter* p, const char* printer) {
  cups_dest_t* dest = cupsGetNamedDest(p->http, printer, nullptr);
  if (!dest) {
    TakeCupsError(p, kErrorInvalidPrinterName);
    return false;
  }
  const char* uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
  p->uri = uri ? uri : std::string("ipp://localhost/printers/") + dest->name;
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, p->uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) >= HTTP_URI_STATUS_OK) {
    p->resource = resource;
  } else {
    p->resource = std::string("/printers/") + dest->name;
  }
  p->media = PrintQueueMedia(p->http, dest);
  cupsFreeDests(1, dest);
  if (p->timedOut) {
    TakeCupsError(p, kErrorTimeout);
    return false;
  }
  p->metrics = PrintMediaMetrics(p->media);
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
  p->http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (!p->http) {
    SetError(error, kErrorServerUnavailable, std::string("cannot reach the print server: ") + strerror(errno));
    delete p;
    return nullptr;
  }
  httpSetTimeout(p->http, kAnswerTimeoutSeconds, GiveUpWaiting, p);
  if (!FindQueue(p, printer)) {
    *error = p->error;
    CloseConnection(p);
    delete p;
    return nullptr;
  }
  return p;
}

// Sends the Print-Job request's attributes; the document follows as its body.
int CupsStartDoc(void* printer, const char* documentName) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->http || p->sending) return 0;
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, p->uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, documentName ? documentName : "");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, kDocumentFormat);
  // The pages are laid out on this medium already: the queue must neither change the
  // paper nor scale them again.
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, p->media.name);
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
  http_status_t status = cupsSendRequest(p->http, request, p->resource.c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(request);
  if (status != HTTP_STATUS_CONTINUE) {
    ippDelete(cupsGetResponse(p->http, p->resource.c_str()));
    TakeCupsError(p, kErrorPrintCancelled);
    CloseConnection(p);
    return 0;
  }
  p->sending = true;
  if (!PrintJobPdfBegin(&p->pdf, SendToServer, p, PrintMediaPoints(p->media.width),
                        PrintMediaPoints(p->media.length))) {
    TakeCupsError(p, kErrorPrintCancelled);
    CloseConnection(p);
    return 0;
  }
  return 1;
}

void CupsMetrics(void* printer, PrinterMetrics* out) { *out = static_cast<CupsPrinter*>(printer)->metrics; }

int CupsStartPage(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->sending) return 0;
  PrintJobPdfStartPage(&p->pdf);
  return 1;
}

// Device pixels count from the printable area's corner; the PDF page from the paper's.
int CupsDrawPicture(void* printer, int x, int y, const DrawSurface* source, int width, int height, float scale,
                    float offsetX) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->sending) return 0;
  double left = static_cast<double>(scale) * x - offsetX + p->metrics.physicalOffsetX;
  double top = static_cast<double>(scale) * y + p->metrics.physicalOffsetY;
  if (!PrintJobPdfDrawImage(&p->pdf, source, width, height, PrintDotsToPoints(left), PrintDotsToPoints(top),
                            PrintDotsToPoints(static_cast<double>(scale) * width),
                            PrintDotsToPoints(static_cast<double>(scale) * height))) {
    TakeCupsError(p, kErrorPrintCancelled);
    return 0;
  }
  return 1;
}

int CupsEndPage(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->sending || !PrintJobPdfEndPage(&p->pdf)) {
    TakeCupsError(p, kErrorPrintCancelled);
    return 0;
  }
  return 1;
}

// Completes the request and reads the server's answer: the job number.
int CupsEndDoc(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (!p->sending) return 0;
  if (!PrintJobPdfEnd(&p->pdf)) {
    TakeCupsError(p, kErrorPrintCancelled);
    CloseConnection(p);
    return 0;
  }
  ipp_t* response = cupsGetResponse(p->http, p->resource.c_str());
  p->sending = false;
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    TakeCupsError(p, kErrorPrintCancelled);
    ippDelete(response);
    CloseConnection(p);
    return 0;
  }
  ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
  int job = id ? ippGetInteger(id, 0) : 0;
  ippDelete(response);
  return job > 0 ? job : 1;
}

// A request whose body was not completed is dropped by the server with all it holds.
void CupsAbortDoc(void* printer) {
  CupsPrinter* p = static_cast<CupsPrinter*>(printer);
  if (p->sending) CloseConnection(p);
}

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
