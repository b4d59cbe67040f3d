// libdeflate's compressors are large (their match finders' tables) and cost page faults
// when made: those of a level are kept after use, with the block their streams are made
// in, and handed to the next caller, as many as the pages a conversion has in flight, so
// that a long document does not make and free them over and over (a freed one stays
// resident in the allocator's per-thread pools).
#include "fax/deflate_block.h"

#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "fax/page_memory.h"

namespace {

constexpr int kLevels = 13;        // libdeflate's 0..12
constexpr size_t kKeptPerLevel = 9;  // eight cores used and one more page

// A compressor with the block its streams are made in, kept with it: the block's pages
// are made once, by the first stream that reaches them, not once for every page.
struct Kept {
  libdeflate_compressor* compressor = nullptr;
  uint8_t* room = nullptr;
  size_t roomSize = 0;
};

struct CompressorPool {
  std::mutex mutex;
  std::vector<Kept> kept[kLevels];
};

CompressorPool& Pool() {
  static CompressorPool* pool = new CompressorPool;  // lives to the process's end
  return *pool;
}

Kept Take(int level) {
  CompressorPool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    std::vector<Kept>& kept = pool.kept[level];
    if (!kept.empty()) {
      Kept k = kept.back();
      kept.pop_back();
      return k;
    }
  }
  return Kept{libdeflate_alloc_compressor(level), nullptr, 0};
}

void GiveBack(Kept k, int level) {
  CompressorPool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    std::vector<Kept>& kept = pool.kept[level];
    if (kept.size() < kKeptPerLevel) {
      try {
        kept.push_back(k);
        return;
      } catch (...) {
      }
    }
  }
  PageMemoryRelease(k.room, k.roomSize);
  libdeflate_free_compressor(k.compressor);
}

}  // namespace

uint8_t* DeflateBlock(const uint8_t* data, size_t size, int level, size_t* packedSize) {
  *packedSize = 0;
  level = std::clamp(level, 1, kLevels - 1);
  Kept k = Take(level);
  if (!k.compressor) return nullptr;
  // The stream is made in the kept block, grown to the bound (about the input's size)
  // where it is smaller, and handed out in a heap block of what was written.
  const size_t bound = libdeflate_zlib_compress_bound(k.compressor, size);
  if (k.roomSize < bound) {
    PageMemoryRelease(k.room, k.roomSize);
    k.room = PageMemoryTake(bound);
    k.roomSize = k.room ? bound : 0;
  }
  const size_t n = k.room ? libdeflate_zlib_compress(k.compressor, data, size, k.room, bound) : 0;
  // n is 0 only without the room (the bound always has room): never hand out a half block.
  uint8_t* packed = n ? static_cast<uint8_t*>(malloc(n)) : nullptr;
  if (packed) memcpy(packed, k.room, n);
  GiveBack(k, level);
  if (!packed) return nullptr;
  *packedSize = n;
  return packed;
}
