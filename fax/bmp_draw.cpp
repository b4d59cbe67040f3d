// Drawing contexts of page rasters: a page's pixels move into one block that holds the
// pixels followed by the drawing context, so that the page's ordinary release frees the
// context with the pixels; and the copy of a page onto another context.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "common/log.h"
#include "fax/bmp.h"
#include "platform/text_render.h"

namespace {

// Error code of the old platform for "not enough memory".
constexpr unsigned kErrorNotEnoughMemory = 8;

size_t ContextOffset(const Bmp* bmp) {
  size_t bytes = static_cast<size_t>(bmp->width) * static_cast<size_t>(bmp->height) * sizeof(uint32_t);
  return (bytes + alignof(DrawContext) - 1) / alignof(DrawContext) * alignof(DrawContext);
}

}  // namespace

int BmpCreateDC(Bmp* bmp) {
  if (!bmp) return 0;
  if (bmp->dc) return 1;
  if (!bmp->pixels || bmp->width < 1 || bmp->height < 1) return 0;
  size_t offset = ContextOffset(bmp);
  uint8_t* block = static_cast<uint8_t*>(malloc(offset + sizeof(DrawContext)));
  if (!block) {
    LogPrintf("BmpCreateDC: CreateDIBSection: error %u", kErrorNotEnoughMemory);
    return 0;
  }
  memcpy(block, bmp->pixels, static_cast<size_t>(bmp->width) * static_cast<size_t>(bmp->height) * sizeof(uint32_t));
  free(bmp->pixels);
  bmp->pixels = reinterpret_cast<uint32_t*>(block);
  DrawSurface surface = {bmp->pixels, bmp->width, bmp->height};
  DrawContext* context = new (block + offset) DrawContext;
  DrawContextInit(context, &surface);
  bmp->dib = block;
  bmp->dc = context;
  return 1;
}

int BmpDraw(DrawContext* target, int x, int y, int width, int height, Bmp* bmp) {
  if (!bmp || !BmpCreateDC(bmp)) return 0;
  if (!target) return 0;  // no screen here
  if (width == -1) width = bmp->width;
  if (height == -1) height = bmp->height;
  DrawSurface source = {bmp->pixels, bmp->width, bmp->height};
  return DrawCopy(target, x, y, &source, width, height);
}

int BmpDrawAt(DrawContext* target, int x, int y, Bmp* bmp) { return BmpDraw(target, x, y, -1, -1, bmp); }
