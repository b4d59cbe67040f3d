// Thread-local apartment bookkeeping.
#include "platform/com_apartment.h"

namespace {
constexpr int kModeNone = 0;
// Differs from ComInitMultiThreaded, whose 0 would look like kModeNone.
constexpr int kModeMultiThreaded = 1;
thread_local int tMode = kModeNone;
thread_local int tStarts = 0;
}  // namespace

HResult PlatformComInitialize(uint32_t flags) {
  int wanted = (flags & ComInitApartmentThreaded) ? static_cast<int>(ComInitApartmentThreaded) : kModeMultiThreaded;
  // A refused start is not counted, so it needs no PlatformComUninitialize.
  if (tStarts > 0 && tMode != wanted) return kRpcEChangedMode;
  tMode = wanted;
  return tStarts++ == 0 ? kSOk : kSFalse;
}

void PlatformComUninitialize() {
  // A surplus call does nothing, so the count never drops below zero.
  if (tStarts > 0 && --tStarts == 0) tMode = kModeNone;
}

int PlatformComMode() { return tStarts > 0 ? tMode : kModeNone; }
