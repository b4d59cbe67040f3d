// The fax service as the document-to-fax tool uses it: connect to the local server,
// take the service's default job records, submit a document as a fax job whose
// recipient number is the path of the TIFF file to write, free the records, close;
// later, when the TIFF did not come in time, connect again and cancel the job.
// Here the service's fax device is Ghostscript: a submitted PDF or PostScript document
// is rendered in the background into a black-and-white fax TIFF (1728 pixels wide,
// 204 x 196 dpi, one page per page) that appears at the recipient path when complete.
#pragma once
#include <stdint.h>

typedef int32_t FaxServerHandle;

enum : int32_t {
  kFaxScheduleNow = 0,  // FaxJobParams.scheduleAction: send at once
  kFaxNumberSize = 260,
};

// The last error of a refused document for which no program is installed to render
// its type.
constexpr uint32_t kFaxErrorNoRenderer = 13;

// One job's settings; FaxServiceCompleteJobParams fills every field with the service's
// defaults.
struct FaxJobParams {
  char recipientNumber[kFaxNumberSize];
  char recipientName[64];
  int32_t scheduleAction;
  int32_t priority;
};

// The cover page of a job; the service's defaults mean "no cover page".
struct FaxCoverPageInfo {
  int32_t useCoverPage;
  char subject[128];
  char note[256];
};

// Connects to the fax server on machine (null: the local one). 1 with *handle set; 0
// with the thread's last error set when the service is not there.
int FaxServiceConnect(const char* machine, FaxServerHandle* handle);

// Allocates a job record and a cover page record, both with the service's defaults;
// the caller frees each with FaxServiceFreeBuffer. 1; 0 when memory runs out (both
// outs null then).
int FaxServiceCompleteJobParams(FaxJobParams** params, FaxCoverPageInfo** cover);

// Submits the document as a fax job. 1 with *jobId when the job was accepted: the
// rendered TIFF appears at params->recipientNumber later (never, when rendering
// fails). 0 with the thread's last error otherwise: kFaxErrorNoRenderer for a document
// of a type nothing renders, the error of opening it for an unreadable one.
int FaxServiceSendDocument(FaxServerHandle handle, const char* document, const FaxJobParams* params,
                           const FaxCoverPageInfo* cover, uint32_t* jobId);

// Cancels a job that FaxServiceSendDocument accepted, by the id it handed out: the
// rendering stops at once, every process of the job ends and is reaped, and the
// device's own files of the job are removed, so nothing appears at the recipient path
// afterwards. A job that has ended already is only forgotten. 1 when the job was
// cancelled; 0 with the thread's last error for a handle that is not open or an id
// that is not (or no longer) a job of this service.
int FaxServiceAbort(FaxServerHandle handle, uint32_t jobId);

// Frees a record that FaxServiceCompleteJobParams handed out (null is ignored).
void FaxServiceFreeBuffer(void* buffer);

// Ends the connection; 1, or 0 for a handle that is not open.
int FaxServiceClose(FaxServerHandle handle);
