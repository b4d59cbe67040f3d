// Reading PNG pictures into page rasters. libpng reports errors by a long jump back to
// the recovery point, so this file keeps to plain C data across setjmp. A picture comes
// from outside (a logo file), so what it may cost is bounded: the page raster it fills
// and a few small buffers of the library, whatever its chunks claim.
#include <png.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fax/png_io.h"
#include "platform/regular_file.h"

namespace {

// Most bytes the library may take for one chunk (or a chunk's inflated text or
// profile). The chunks a picture needs are far smaller (a palette is 768 bytes); the
// image data is read in pieces whatever its chunks' sizes.
constexpr png_alloc_size_t kChunkBytesMax = 64 * 1024;
// Most ancillary chunks the library keeps for one picture.
constexpr png_uint_32 kChunksKeptMax = 16;
// Ancillary chunks that do not change the pixels as read here: skipped unread, whatever
// length they claim. (tRNS stays: the expand transform turns it into alpha.)
const png_byte kSkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                  "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = 17;
static_assert(sizeof kSkippedChunks == 5 * kSkippedChunkCount, "five bytes a chunk name");

void PNGReadError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNGReadWarning(png_structp, png_const_charp) {}
int PNGReadUserChunk(png_structp, png_unknown_chunkp) { return 0; }
void PNGReadRowDone(png_structp, png_uint_32, int) {}

// Turns the library's rows, read into the page's own rows (bytes blue, green, red as
// the colour type has them), into page pixels in place: each row is widened from its
// last pixel down, so no byte is overwritten before it was read.
void WidenRows(Bmp* page, int colourType) {
  for (int y = 0; y < page->height; ++y) {
    uint32_t* d = BmpRow(page, y);
    const png_byte* s = reinterpret_cast<const png_byte*>(d);
    for (int x = page->width - 1; x >= 0; --x) {
      const png_byte* p;
      uint32_t v;
      switch (colourType) {
        case PNG_COLOR_TYPE_RGB_ALPHA:
          p = s + 4 * x;
          v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
          break;
        case PNG_COLOR_TYPE_RGB:
          p = s + 3 * x;
          v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          p = s + 2 * x;
          v = uint32_t(p[0]) * 0x010101u | uint32_t(p[1]) << 24;
          break;
        default:
          v = uint32_t(s[x]) * 0x010101u | 0xFF000000u;
      }
      d[x] = v;
    }
  }
}

// Bytes of one pixel of a row as the library gives it after the transforms.
int PixelBytes(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
  }
}

}  // namespace

int PNGRead(Bmp** page, const char* path) {
  if (!page || !path) return -1;
  FILE* file = PlatformOpenRegularStream(path);
  if (!file) return -1;
  png_byte signature[8];
  if (fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    fclose(file);
    return -1;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGReadError, PNGReadWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    fclose(file);
    return -1;
  }
  Bmp* volatile result = nullptr;
  png_bytepp volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    BmpDelete(result);
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return -1;
  }
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  png_set_read_user_chunk_fn(png, nullptr, PNGReadUserChunk);
  png_set_read_status_fn(png, PNGReadRowDone);
  // Pictures larger than a page raster are refused when the header is read; no chunk
  // takes more than a small buffer, and chunks that do not change the pixels (texts,
  // profiles, unknown ones) are skipped without being read into memory.
  png_set_user_limits(png, BmpMaxSide, BmpMaxSide);
  png_set_chunk_malloc_max(png, kChunkBytesMax);
  png_set_chunk_cache_max(png, kChunksKeptMax);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
  png_read_info(png, info);
  int rc = -1;
  // The size from the header is checked before anything is decoded or allocated.
  if (int64_t{png_get_image_width(png, info)} * png_get_image_height(png, info) <= BmpMaxReadPixels) {
    // What png_read_png does with strip-16, packing, expand and BGR.
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    // The rows are read straight into the page's rows (a pixel takes at most four
    // bytes after the transforms) and widened there: the picture costs its page.
    if (bitDepth == 8 && !(colourType & PNG_COLOR_MASK_PALETTE) &&
        png_get_rowbytes(png, info) == size_t{width} * PixelBytes(colourType)) {
      result = static_cast<Bmp*>(calloc(1, sizeof(Bmp)));
      rows = static_cast<png_bytepp>(malloc(sizeof(png_bytep) * height));
      if (result && rows && BmpAllocate(result, int(width), int(height)) && result->width == int(width) &&
          result->height == int(height)) {
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(BmpRow(result, int(y)));
        png_read_image(png, rows);
        png_read_end(png, info);
        WidenRows(result, colourType);
        *page = result;
        result = nullptr;
        rc = 1;
      }
    }
  }
  BmpDelete(result);
  free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return rc;
}
