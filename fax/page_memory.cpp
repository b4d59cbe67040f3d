// Page-sized blocks mapped from the system: a mapped block is always at least
// PageMemoryMappedMin bytes long, so the size a block is released with says how it was taken.
#include "fax/page_memory.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t SystemPageSize() {
  const long n = sysconf(_SC_PAGESIZE);
  return n > 0 ? static_cast<size_t>(n) : size_t{4096};
}

size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

// The length of the mapping of a block: whole large pages from a large page's size on,
// so that a large-page block ends in a whole large page rather than in hundreds of small
// ones (the unwritten rest of it is never touched in a block of small pages).
size_t MappedLength(size_t size) {
  return RoundUp(size, size >= kLargePage ? kLargePage : SystemPageSize());
}

}  // namespace

uint8_t* PageMemoryTake(size_t size, bool largePages) {
  if (size < PageMemoryMappedMin) return static_cast<uint8_t*>(malloc(size));
  if (size > SIZE_MAX - kLargePage) return nullptr;
  const size_t length = MappedLength(size);
  // A large block is mapped with a large page's room to spare and the ends beside the
  // aligned block are unmapped again. A smaller block that is written in full has its
  // pages made when it is mapped, in one call, rather than one fault at a time as it
  // is written.
  const size_t slack = largePages && size >= kLargePage ? kLargePage : 0;
  if (length + slack < length) return nullptr;
  const int populate = largePages && slack == 0 ? MAP_POPULATE : 0;
  void* mapped =
      mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  uint8_t* base = static_cast<uint8_t*>(mapped);
  if (slack == 0) return base;
  const uintptr_t at = reinterpret_cast<uintptr_t>(base);
  uint8_t* block = base + (RoundUp(at, kLargePage) - at);
  if (block > base) munmap(base, static_cast<size_t>(block - base));
  const size_t tail = static_cast<size_t>(base + length + slack - (block + length));
  if (tail > 0) munmap(block + length, tail);
  madvise(block, length, MADV_HUGEPAGE);
  return block;
}

void PageMemoryRelease(void* block, size_t size) {
  if (!block) return;
  if (size < PageMemoryMappedMin)
    free(block);
  else
    munmap(block, MappedLength(size));
}
