// The pages of a block made at once (MADV_POPULATE_WRITE).
#include "platform/memory_pages.h"

#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

// Narrows the range to whole pages and asks the kernel for them, ignoring a refusal.
void PlatformPopulatePages(void* data, size_t length) {
  const long page = sysconf(_SC_PAGESIZE);
  if (!data || page <= 0) return;
  const uintptr_t unit = static_cast<uintptr_t>(page);
  // Rounded inward: with 4096-byte pages, addresses 100 to 9000 give 4096 to 8192; 100 to 200 give
  // to below from.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + unit - 1) / unit * unit;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + length) / unit * unit;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
