// Registers the event source TELMORA with this library as its message file: when the
// library is loaded (with its own path) and through InitEventSource (with the caller's
// path). An existing registration is left exactly as it is.
#include <dlfcn.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/log.h"
#include "platform/event_sink.h"
#include "platform/last_error.h"
#include "platform/registry_store.h"

namespace {

const char kSourceName[] = "TELMORA";
constexpr uint32_t kTypesSupported = 7;  // error, warning, information
constexpr uint32_t kCategoryCount = 4;
constexpr size_t kKeySize = 260;

// Writes one value, logging the failure; 1 on success.
int SetValue(const char* key, const char* name, uint32_t type, const void* data, uint32_t size) {
  if (PlatformRegSetValue(RegRootLocalMachine, key, name, type, data, size)) return 1;
  LogPrintf("hestiva.dll: could not set registry value %s (Error %u)", name, PlatformGetLastError());
  return 0;
}

// The registration steps: 1 when the key exists or was created with all four values.
// A key this call created is removed again when one of its values cannot be written,
// so that no half registration points the event log at nothing.
int RegisterSource(const char* messageFile) {
  char key[kKeySize];
  snprintf(key, sizeof key, ORVA_EVENTLOG_KEY_FORMAT, kSourceName);
  if (PlatformRegKeyExists(RegRootLocalMachine, key)) return 1;
  if (!PlatformRegCreateKey(RegRootLocalMachine, key)) {
    LogPrintf("hestiva.dll: could not create registry key (Error %u)", PlatformGetLastError());
    return 0;
  }
  uint32_t fileSize = static_cast<uint32_t>(strlen(messageFile) + 1);
  int ok = SetValue(key, "EventMessageFile", RegTypeExpandSz, messageFile, fileSize) &&
           SetValue(key, "TypesSupported", RegTypeDword, &kTypesSupported, sizeof kTypesSupported) &&
           SetValue(key, "CategoryMessageFile", RegTypeExpandSz, messageFile, fileSize) &&
           SetValue(key, "CategoryCount", RegTypeDword, &kCategoryCount, sizeof kCategoryCount);
  if (!ok) PlatformRegDeleteKeyTree(RegRootLocalMachine, key);
  return ok;
}

// Registration at load time, with this library's own full path.
__attribute__((constructor)) void RegisterOnLoad() {
  Dl_info info;
  char path[PATH_MAX];
  if (!dladdr(reinterpret_cast<void*>(&RegisterOnLoad), &info) || !info.dli_fname) return;
  if (!realpath(info.dli_fname, path)) return;
  RegisterSource(path);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int InitEventSource(const char* message_file) {
  if (!message_file) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  return RegisterSource(message_file);
}
