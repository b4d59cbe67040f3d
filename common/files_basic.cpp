// Small helpers of the file module: existence of a path, hexadecimal digits, waiting
// for a flag, random bytes.
#include <sys/stat.h>

#include "common/files.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace {
constexpr uint32_t kFlagPollMs = 10;
}

int FileExists(const char* path) {
  if (!path) return 0;
  struct stat st;
  // stat() follows links, so a link whose target is gone counts as not existing.
  if (stat(path, &st) != 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  return 1;
}

int HexDigitValue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

int WaitForFlag(const std::atomic<int>* flag, int wanted, uint32_t timeoutMs) {
  // Both sides are reduced to zero or nonzero, so a flag of 5 satisfies wanted 1. The acquire load
  // lets the caller read what the setter wrote before a release store.
  auto reached = [&] { return (flag->load(std::memory_order_acquire) != 0) == (wanted != 0); };
  if (reached()) return 1;
  const uint64_t start = PlatformTickMs();
  for (;;) {
    // The limit is tested only between sleeps: with 25 ms and exact 10 ms sleeps, it gives up at
    // 30.
    if (PlatformTickMs() - start >= timeoutMs) return 0;
    PlatformSleepMs(kFlagPollMs);
    if (reached()) return 1;
  }
}

void* RandomBytes(void* buffer, size_t count) {
  if (buffer && count) PlatformRandomBytes(buffer, count);
  return buffer;
}
