// The common library's door to the event log. The source is opened and closed for
// every event; only the failure flag lasts from one call to the next.
#include "common/event_report.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "common/log.h"
#include "platform/event_sink.h"
#include "platform/last_error.h"
#include "platform/user_sid.h"

namespace {
const char kEventSource[] = "TELMORA";
std::atomic<int> gFailureLogged{0};

// Logs a failure once per copy of the library; both kinds share the flag.
void LogFirstFailure(const char* format, uint32_t code) {
  if (gFailureLogged.exchange(1) == 0) LogPrintf(format, code);
}
}  // namespace

void* ProcessUserSid() {
  std::vector<uint8_t> sid;
  PlatformProcessUserSid(sid);
  if (!PlatformSidIsValid(sid.data(), sid.size())) return nullptr;
  void* copy = malloc(sid.size());
  if (copy) memcpy(copy, sid.data(), sid.size());
  return copy;
}

int ReportEventMessage(uint16_t type, uint16_t category, uint32_t id, const char* text) {
  PlatformEventSource* source = PlatformEventSourceOpen(kEventSource);
  if (!source) {
    LogFirstFailure("hestiva.dll: cannot register the event source (error %u)", PlatformGetLastError());
    return 0;
  }
  void* sid = ProcessUserSid();
  const char* strings[1] = {text ? text : "?"};
  int ok = PlatformEventSourceReport(source, type, category, id, sid, sid ? PlatformSidLength(sid, 68) : 0,
                                     strings, 1);
  uint32_t code = PlatformGetLastError();
  PlatformEventSourceClose(source);
  free(sid);
  if (!ok) {
    LogFirstFailure("hestiva.dll: error reporting event (error %u)", code);
    return 0;
  }
  return 1;
}
