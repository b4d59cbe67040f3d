// The stand-in fax service: one connection to the local server, default job records
// from the heap, and jobs handed to the Ghostscript fax device.
#include "standins/faxservice/fax_service.h"

#include <stdlib.h>

#include "platform/last_error.h"
#include "standins/faxservice/ghostscript_renderer.h"

namespace {

constexpr FaxServerHandle kLocalServer = 1;
bool gConnected = false;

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
  if (!gConnected || handle != kLocalServer) {
    PlatformSetLastError(kErrorInvalidHandle);
    return 0;
  }
  if (!document || !params || !params->recipientNumber[0] || params->scheduleAction != kFaxScheduleNow) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  if (!GhostscriptCanRender(document)) return 0;
  pid_t job = 0;
  if (!GhostscriptRenderInBackground(document, params->recipientNumber, &job)) return 0;
  if (jobId) *jobId = static_cast<uint32_t>(job);
  return 1;
}

void FaxServiceFreeBuffer(void* buffer) { free(buffer); }

int FaxServiceClose(FaxServerHandle handle) {
  if (!gConnected || handle != kLocalServer) {
    PlatformSetLastError(kErrorInvalidHandle);
    return 0;
  }
  gConnected = false;
  return 1;
}
