// The stand-in fax service: one connection to the local server, default job records
// from the heap, and jobs handed to the Ghostscript fax device, kept by their id until
// they are cancelled.
#include "standins/faxservice/fax_service.h"

#include <stdlib.h>

#include <map>

#include "platform/last_error.h"
#include "standins/faxservice/ghostscript_renderer.h"

namespace {

constexpr FaxServerHandle kLocalServer = 1;
// What one render may take; past it the device stops the job even when nobody cancels
// it. A render that needs more processor time than this has long outlasted any wait
// for it. A fax page renders in a few tens of MiB; a document whose render wants more
// memory, or a TIFF beyond a few hundred dense pages, is no fax.
constexpr GhostscriptLimits kRenderLimits = {90, uint64_t{256} << 20, uint64_t{64} << 20};
bool gConnected = false;
// The jobs handed out, by id (the id of the job's process).
std::map<uint32_t, GhostscriptJob> gJobs;

bool IsOpen(FaxServerHandle handle) {
  if (gConnected && handle == kLocalServer) return true;
  PlatformSetLastError(kErrorInvalidHandle);
  return false;
}

}  // namespace

int FaxServiceConnect(const char* machine, FaxServerHandle* handle) {
  if (!handle) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  // Only the local server exists, and only while its device can render.
  if ((machine && *machine) || !GhostscriptFind()) {
    PlatformSetLastError(kErrorNotSupported);
    return 0;
  }
  gConnected = true;
  *handle = kLocalServer;
  return 1;
}

int FaxServiceCompleteJobParams(FaxJobParams** params, FaxCoverPageInfo** cover) {
  if (!params || !cover) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  *params = static_cast<FaxJobParams*>(calloc(1, sizeof(FaxJobParams)));
  *cover = static_cast<FaxCoverPageInfo*>(calloc(1, sizeof(FaxCoverPageInfo)));
  if (!*params || !*cover) {
    free(*params);
    free(*cover);
    *params = nullptr;
    *cover = nullptr;
    PlatformSetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  (*params)->scheduleAction = kFaxScheduleNow;
  return 1;
}

int FaxServiceSendDocument(FaxServerHandle handle, const char* document, const FaxJobParams* params,
                           const FaxCoverPageInfo* cover, uint32_t* jobId) {
  (void)cover;  // the device sends no cover page
  if (!IsOpen(handle)) return 0;
  if (!document || !params || !params->recipientNumber[0] || params->scheduleAction != kFaxScheduleNow) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  if (!GhostscriptCanRender(document)) return 0;
  GhostscriptJob job;
  if (!GhostscriptRenderInBackground(document, params->recipientNumber, kRenderLimits, &job)) return 0;
  uint32_t id = static_cast<uint32_t>(job.process);
  gJobs[id] = job;
  if (jobId) *jobId = id;
  return 1;
}

int FaxServiceAbort(FaxServerHandle handle, uint32_t jobId) {
  if (!IsOpen(handle)) return 0;
  auto found = gJobs.find(jobId);
  if (found == gJobs.end()) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  GhostscriptJob job = found->second;
  gJobs.erase(found);
  return GhostscriptCancel(job);
}

void FaxServiceFreeBuffer(void* buffer) { free(buffer); }

int FaxServiceClose(FaxServerHandle handle) {
  if (!IsOpen(handle)) return 0;
  gConnected = false;
  return 1;
}
