// The fax service calls of pirsak's run, answered from FakeFax() and noted there.
#include "tests/tools/cgiapps/pirsak/support/fake_fax_service.h"

#include <stdlib.h>
#include <utime.h>

#include <filesystem>

#include "common/times.h"
#include "platform/last_error.h"
#include "standins/faxservice/fax_service.h"

// Answers the fax service calls from one function-local static record, so the settings a test
// makes there steer each call and the journal shows afterwards what was called. A connect hands
// out handle 7 and an accepted send hands out kFakeJobId; callers pass these back, so the numbers
// turn up in later journal lines. A send also leaves its recipient path in the record, and an
// abort uses that path as the target of its own copy.
FakeFaxService& FakeFax() {
  static FakeFaxService fake;
  return fake;
}

int FaxServiceConnect(const char* machine, FaxServerHandle* handle) {
  FakeFax().journal += std::string("connect ") + (machine ? machine : "(local)") + "\n";
  if (FakeFax().connectFails) return 0;
  *handle = 7;
  return 1;
}

// With scheduleAction starting at 2, the number in the "send" journal line shows whether the
// caller replaced the default before sending.
int FaxServiceCompleteJobParams(FaxJobParams** params, FaxCoverPageInfo** cover) {
  FakeFax().journal += "complete\n";
  if (FakeFax().completeFails) {
    *params = nullptr;
    *cover = nullptr;
    return 0;
  }
  *params = static_cast<FaxJobParams*>(calloc(1, sizeof(FaxJobParams)));
  *cover = static_cast<FaxCoverPageInfo*>(calloc(1, sizeof(FaxCoverPageInfo)));
  (*params)->scheduleAction = 2;  // a default other than "now"
  return 1;
}

int FaxServiceSendDocument(FaxServerHandle handle, const char* document, const FaxJobParams* params,
                           const FaxCoverPageInfo* cover, uint32_t* jobId) {
  FakeFax().journal += "send " + std::to_string(handle) + " " + document + " to " + params->recipientNumber +
                       " schedule " + std::to_string(params->scheduleAction) + (cover ? " cover" : "") + "\n";
  // Stored before the failure check, so a refused send leaves its recipient behind too.
  FakeFax().recipient = params->recipientNumber;
  if (FakeFax().sendError) {
    PlatformSetLastError(FakeFax().sendError);
    return 0;
  }
  if (!FakeFax().renderFrom.empty()) {
    std::filesystem::copy_file(FakeFax().renderFrom, params->recipientNumber,
                               std::filesystem::copy_options::overwrite_existing);
    // A renderAge of 60 stamps the copy one minute back. The stamp has to follow the copy, since
    // writing the file renews its time.
    const Time32 written = TimeNow() - FakeFax().renderAge;
    struct utimbuf times = {written, written};
    utime(params->recipientNumber, &times);
  }
  *jobId = kFakeJobId;
  return 1;
}

int FaxServiceAbort(FaxServerHandle handle, uint32_t jobId) {
  FakeFax().journal += "abort " + std::to_string(handle) + " " + std::to_string(jobId) + "\n";
  // The copy is finished before the call returns, so a caller that looks right after cancelling
  // finds the file.
  if (!FakeFax().renderOnAbort.empty()) {
    std::filesystem::copy_file(FakeFax().renderOnAbort, FakeFax().recipient,
                               std::filesystem::copy_options::overwrite_existing);
  }
  return 1;
}

void FaxServiceFreeBuffer(void* buffer) {
  FakeFax().journal += "free\n";
  free(buffer);
}

int FaxServiceClose(FaxServerHandle handle) {
  FakeFax().journal += "close " + std::to_string(handle) + "\n";
  return 1;
}
