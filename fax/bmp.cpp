// Page raster records: allocation, release, pixel access and the whole-page tests
// (colour class, white bottom rows). The raster operations live in bmp_ops.cpp.
#include "fax/bmp.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>

#include "common/log.h"
#include "platform/raster_samples.h"

namespace {

int ClampSide(int side) { return side > BmpMaxSide ? BmpMaxSide : side; }

// A fax page is 16 MB of pixels that is written in full right after allocation. Backing
// it with 2 MB pages where the system offers them saves thousands of page faults per
// page; the advice covers only the whole 2 MB spans inside the block and is a hint the
// system may ignore.
void AdviseLargePages(void* block, size_t bytes) {
  constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
  if (bytes < 4 * kLargePage) return;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

int BmpAllocate(Bmp* bmp, int width, int height) {
  if (!bmp) return 0;
  memset(bmp, 0, sizeof *bmp);
  if (width < 1 || height < 1) return 0;
  width = ClampSide(width);
  height = ClampSide(height);
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint32_t* pixels = static_cast<uint32_t*>(malloc(count * sizeof(uint32_t)));
  if (!pixels) {
    LogPrintf("BmpInit: out of memory error");
    return 0;
  }
  AdviseLargePages(pixels, count * sizeof(uint32_t));
  bmp->pixels = pixels;
  bmp->width = width;
  bmp->height = height;
  return 1;
}

int BmpInit(Bmp* bmp, int width, int height, uint32_t fill) {
  if (!BmpAllocate(bmp, width, height)) return 0;
  std::fill_n(bmp->pixels, static_cast<size_t>(bmp->width) * static_cast<size_t>(bmp->height), fill);
  return 1;
}

Bmp* BmpNew(int width, int height, uint32_t fill) {
  if (width < 1 || height < 1) return nullptr;
  Bmp* bmp = static_cast<Bmp*>(calloc(1, sizeof(Bmp)));
  if (!bmp) {
    LogPrintf("BmpInit: out of memory error");
    return nullptr;
  }
  if (!BmpInit(bmp, width, height, fill)) {
    free(bmp);
    return nullptr;
  }
  return bmp;
}

void BmpFree(Bmp* bmp) {
  if (!bmp) return;
  // The drawing layer keeps its context beside the heap pixels; without that layer
  // dc and dib stay null and the pixels are always a heap block of ours.
  free(bmp->pixels);
  free(bmp->text);
  bmp->dc = nullptr;
  bmp->dib = nullptr;
  bmp->pixels = nullptr;
  bmp->text = nullptr;
}

void BmpDelete(Bmp* bmp) {
  if (!bmp) return;
  BmpFree(bmp);
  free(bmp);
}

int BmpFill(Bmp* bmp, uint32_t value) {
  if (!bmp || !bmp->pixels || bmp->width < 1 || bmp->height < 1) return 0;
  size_t count = static_cast<size_t>(bmp->width) * static_cast<size_t>(bmp->height);
  std::fill_n(bmp->pixels, count, value);
  return static_cast<int>(count);
}

uint32_t* BmpRow(const Bmp* bmp, int y) {
  if (!bmp || !bmp->pixels || y < 0 || y >= bmp->height) return nullptr;
  return bmp->pixels + static_cast<size_t>(bmp->height - 1 - y) * static_cast<size_t>(bmp->width);
}

uint32_t BmpGetPixel(const Bmp* bmp, int x, int y) {
  uint32_t* row = BmpRow(bmp, y);
  if (!row || x < 0 || x >= bmp->width) return 0;
  return row[x];
}

void BmpSetPixel(Bmp* bmp, int x, int y, uint32_t value) {
  uint32_t* row = BmpRow(bmp, y);
  if (!row || x < 0 || x >= bmp->width) return;
  row[x] = value;
}

int BmpColorClass(const Bmp* bmp) {
  if (!bmp || !bmp->pixels || bmp->width < 1 || bmp->height < 1) return 0;
  return RasterPixelsClass(bmp->pixels, static_cast<size_t>(bmp->width) * static_cast<size_t>(bmp->height));
}

int BmpBitsPerPixel(int colorClass) {
  switch (colorClass) {
    case BmpClassGray: return 8;
    case BmpClassColor: return 24;
    case BmpClassColorAlpha: return 32;
    default: return 1;
  }
}

int BmpWhiteBottomRows(const Bmp* bmp) {
  if (!bmp || !bmp->pixels) return 0;
  int rows = 0;
  // The bottom image row is the first row of the block.
  for (int k = 0; k < bmp->height; ++k) {
    const uint32_t* row = bmp->pixels + static_cast<size_t>(k) * static_cast<size_t>(bmp->width);
    for (int x = 0; x < bmp->width; ++x)
      if (!BmpPixelIsWhite(row[x])) return rows;
    ++rows;
  }
  return rows;
}
