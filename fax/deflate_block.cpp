// libdeflate's compressors are large (their match finders' tables) and cost page faults
// when made: those of a level are kept after use and handed to the next caller, as many
// as the pages a conversion has in flight, so that a long document does not make and free
// them over and over (a freed one stays resident in the allocator's per-thread pools).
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

struct CompressorPool {
  std::mutex mutex;
  std::vector<libdeflate_compressor*> kept[kLevels];
};

CompressorPool& Pool() {
  static CompressorPool* pool = new CompressorPool;  // lives to the process's end
  return *pool;
}

libdeflate_compressor* TakeCompressor(int level) {
  CompressorPool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    std::vector<libdeflate_compressor*>& kept = pool.kept[level];
    if (!kept.empty()) {
      libdeflate_compressor* c = kept.back();
      kept.pop_back();
      return c;
    }
  }
  return libdeflate_alloc_compressor(level);
}

void GiveBack(libdeflate_compressor* c, int level) {
  CompressorPool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    std::vector<libdeflate_compressor*>& kept = pool.kept[level];
    if (kept.size() < kKeptPerLevel) {
      try {
        kept.push_back(c);
        return;
      } catch (...) {
      }
    }
  }
  libdeflate_free_compressor(c);
}

}  // namespace

uint8_t* DeflateBlock(const uint8_t* data, size_t size, int level, size_t* packedSize) {
  *packedSize = 0;
  level = std::clamp(level, 1, kLevels - 1);
  libdeflate_compressor* c = TakeCompressor(level);
  if (!c) return nullptr;
  // The stream is made in a block of the bound (about the input's size) and handed out
  // in a heap block of what was written.
  const size_t bound = libdeflate_zlib_compress_bound(c, size);
  uint8_t* room = PageMemoryTake(bound);
  const size_t n = room ? libdeflate_zlib_compress(c, data, size, room, bound) : 0;
  GiveBack(c, level);
  // n is 0 only without the room (the bound always has room): never hand out a half block.
  uint8_t* packed = n ? static_cast<uint8_t*>(malloc(n)) : nullptr;
  if (packed) memcpy(packed, room, n);
  PageMemoryRelease(room, bound);
  if (!packed) return nullptr;
  *packedSize = n;
  return packed;
}
