// The common library's door to the event log. The source is opened and closed for
// every event; only the failure flag lasts from one call to the next. The first event
// of a copy that finds the source unregistered registers it through the message
// library, found beside the program, beside the module holding this code, or in the
// installation's library folder.
#include "common/event_report.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/system.h"
#include "common/threads.h"
#include "platform/event_sink.h"
#include "platform/last_error.h"
#include "platform/registry_store.h"
#include "platform/user_sid.h"

namespace {
const char kEventSource[] = "TELMORA";
const char kMessageLibrary[] = "libhestiva.so";
constexpr size_t kErrorTextSize = 4096;
std::atomic<int> gFailureLogged{0};
std::atomic<int> gRegistrationTried{0};

bool SourceRegistered() {
  char key[260];
  snprintf(key, sizeof key, ORVA_EVENTLOG_KEY_FORMAT, kEventSource);
  return PlatformRegKeyExists(RegRootLocalMachine, key) != 0;
}

// Loads the message library from folder (its load registers it with its own path) and
// registers it through InitEventSource; 1 when the source is registered afterwards.
int RegisterThrough(const std::string& folder) {
  std::string path = folder + kMessageLibrary;
  char resolved[PATH_MAX];
  if (access(path.c_str(), R_OK) != 0 || !realpath(path.c_str(), resolved)) return 0;
  void* library = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
  if (!library) return 0;
  auto init = reinterpret_cast<int (*)(const char*)>(dlsym(library, "InitEventSource"));
  int registered = init && init(resolved);
  dlclose(library);
  return registered;
}

// Once per copy: a source that no installation step registered is registered by the
// first event, so that events carry their texts on a fresh installation.
void RegisterSourceWhenMissing() {
  // Not while the copy goes away: loading a library then would wait for the unload.
  if (ThreadCopyTearingDown() || gRegistrationTried.exchange(1) || SourceRegistered()) return;
  std::vector<std::string> folders;
  char folder[PATH_MAX];
  if (ModuleFolder(nullptr, folder, sizeof folder)) folders.push_back(folder);
  if (ModuleFolder(reinterpret_cast<ModuleHandle>(&RegisterSourceWhenMissing), folder, sizeof folder)) {
    folders.push_back(folder);
  }
  folders.push_back(std::string(ORVA_INSTALL_LIBDIR) + "/");
  for (const std::string& candidate : folders) {
    if (RegisterThrough(candidate)) return;
  }
}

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
  RegisterSourceWhenMissing();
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

void ReportEventError(uint16_t type, uint16_t category, uint32_t id, uint32_t code) {
  char text[kErrorTextSize];
  int length = snprintf(text, sizeof text, "%u ", code);
  SystemErrorText(code, text + length, sizeof text - static_cast<size_t>(length));
  ReportEventMessage(type, category, id, text);
}
