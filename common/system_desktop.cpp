// Desktop services of the old platform that a server process here does not have
// (clipboard, window message filters, shutdown blocks, composition, themes): each gives
// its "missing" result. And the size of a shared memory object.
#include <sys/stat.h>

#include "common/system.h"
#include "platform/last_error.h"

namespace {
// The result a theme call gives when the theme service is missing.
constexpr uint32_t kResultAccessDenied = 0x80070005u;
}  // namespace

int ClipboardSetText(const char*) {
  PlatformSetLastError(kErrorNotSupported);
  return 0;
}

int AllowWindowMessage(void*, unsigned, unsigned) {
  PlatformSetLastError(kErrorNotSupported);
  return 0;
}

int ShutdownBlockReason(void*, const char*) {
  PlatformSetLastError(kErrorNotSupported);
  return 0;
}

int DwmCompositionEnabled() { return 0; }

int32_t WindowSetTheme(void*, const char16_t*, const char16_t*) {
  return static_cast<int32_t>(kResultAccessDenied);
}

uint32_t SectionSize(int descriptor) {
  struct stat st;
  if (descriptor < 0 || fstat(descriptor, &st) != 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}
