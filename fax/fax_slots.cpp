// The table of 256 buffer slots in which a fax document is collected piece by piece
// before it is converted or printed, and the start-up of the fax imaging. Opening and
// closing take the slot lock; a taken slot belongs to the one caller that opened it.
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "common/locks.h"
#include "common/log.h"
#include "common/strings.h"
#include "fax/fax_convert.h"

namespace {

struct FaxSlot {
  int32_t inUse;
  uint8_t* data;
  int32_t size;
  int32_t capacity;
};

constexpr int32_t kSlotGrowth = 16384;
constexpr uint32_t kSlotLockTimeoutMs = 30000;
const char kLockSite[] = ".\\fax";

FaxSlot slotTable[FaxSlotCount];
CriticalSection slotLock;
std::once_flag slotLockOnce;

// The slot lock is made once, before its first use, whoever comes first.
CriticalSection* SlotLock() {
  std::call_once(slotLockOnce, [] { LockInit(&slotLock); });
  return &slotLock;
}

FaxSlot* TakenSlot(int index) {
  if (index < 0 || index >= FaxSlotCount || !slotTable[index].inUse) return nullptr;
  return &slotTable[index];
}

}  // namespace

int FaxInit() {
  CriticalSection* lock = SlotLock();
  if (LockEnter(lock, kSlotLockTimeoutMs, kLockSite, __LINE__)) {
    for (FaxSlot& slot : slotTable) {
      free(slot.data);
      memset(&slot, 0, sizeof slot);
    }
    LockLeave(lock, kLockSite, __LINE__);
  }
  if (FaxLoadPdfConverter()) LogPrintf("PDF support enabled");
  return 1;
}

void FaxExit() {}

int FaxSlotOpen() {
  CriticalSection* lock = SlotLock();
  if (!LockEnter(lock, kSlotLockTimeoutMs, kLockSite, __LINE__)) return -1;
  int index = -1;
  for (int i = 0; i < FaxSlotCount; ++i) {
    if (slotTable[i].inUse) continue;
    memset(&slotTable[i], 0, sizeof slotTable[i]);
    slotTable[i].inUse = 1;
    index = i;
    break;
  }
  LockLeave(lock, kLockSite, __LINE__);
  if (index < 0) LogPrintf("fax error: no resources available");
  return index;
}

int FaxSlotWrite(int index, const uint8_t* bytes, int length) {
  FaxSlot* slot = TakenSlot(index);
  if (!slot) return 0;
  if (!bytes || length <= 0) return 1;
  if (!slot->data || slot->size == 0) {
    // A slot only ever holds data that begins with an SFF document header.
    const uint8_t* start = static_cast<const uint8_t*>(MemFind(bytes, "Sfff", static_cast<size_t>(length)));
    if (!start) return 1;
    length -= static_cast<int>(start - bytes);
    bytes = start;
  }
  int64_t needed = static_cast<int64_t>(slot->size) + length;
  if (needed > INT32_MAX) return 0;
  if (needed > slot->capacity) {
    int64_t capacity = slot->capacity;
    while (capacity < needed) capacity += kSlotGrowth;
    if (capacity > INT32_MAX) return 0;
    uint8_t* grown = static_cast<uint8_t*>(realloc(slot->data, static_cast<size_t>(capacity)));
    if (!grown) return 0;
    slot->data = grown;
    slot->capacity = static_cast<int32_t>(capacity);
  }
  memcpy(slot->data + slot->size, bytes, static_cast<size_t>(length));
  slot->size += length;
  return 1;
}

void FaxSlotClose(int index) {
  if (index < 0 || index >= FaxSlotCount) return;
  CriticalSection* lock = SlotLock();
  if (!LockEnter(lock, kSlotLockTimeoutMs, kLockSite, __LINE__)) return;
  FaxSlot& slot = slotTable[index];
  if (slot.inUse) {
    slot.inUse = 0;
    free(slot.data);
    slot.data = nullptr;
  }
  LockLeave(lock, kLockSite, __LINE__);
}

int FaxSlotData(int index, const uint8_t** data, int32_t* size) {
  FaxSlot* slot = TakenSlot(index);
  if (!slot || !slot->data || slot->size < 1) return 0;
  if (data) *data = slot->data;
  if (size) *size = slot->size;
  return 1;
}

FaxFormatMask FaxSlotConvert(int index, const char* basePath, FaxFormatMask wanted, int* pages) {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (!FaxSlotData(index, &data, &size)) return 0;
  return FaxConvert(data, size, basePath, wanted, pages);
}
