// libdeflate's compressors are large (their match finders' tables) and cost page faults
// when made: a few per level are kept after use and handed to the next caller.
#include "fax/deflate_block.h"

#include <libdeflate.h>
#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr int kLevels = 13;        // libdeflate's 0..12
constexpr size_t kKeptPerLevel = 4;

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
  const size_t bound = libdeflate_zlib_compress_bound(c, size);
  uint8_t* packed = static_cast<uint8_t*>(malloc(bound));
  const size_t n = packed ? libdeflate_zlib_compress(c, data, size, packed, bound) : 0;
  GiveBack(c, level);
  if (n == 0) {  // cannot happen with the bound's room, but never hand out a half block
    free(packed);
    return nullptr;
  }
  // The bound is about the input's size; the block keeps only what was written.
  if (uint8_t* fitted = static_cast<uint8_t*>(realloc(packed, n))) packed = fitted;
  *packedSize = n;
  return packed;
}
