// Reading PNG pictures into page rasters. libpng reports errors by a long jump back to
// the recovery point, so this file keeps to plain C data across setjmp.
#include <png.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fax/png_io.h"
#include "platform/regular_file.h"

namespace {

void PNGReadError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNGReadWarning(png_structp, png_const_charp) {}
int PNGReadUserChunk(png_structp, png_unknown_chunkp) { return 0; }
void PNGReadRowDone(png_structp, png_uint_32, int) {}

// Copies the library's rows into the page by colour type (bytes already blue, green, red).
void FillPage(Bmp* page, png_bytepp rows, int colourType) {
  for (int y = 0; y < page->height; ++y) {
    const png_byte* s = rows[y];
    uint32_t* d = BmpRow(page, y);
    for (int x = 0; x < page->width; ++x) {
      switch (colourType) {
        case PNG_COLOR_TYPE_RGB_ALPHA:
          d[x] = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
          s += 4;
          break;
        case PNG_COLOR_TYPE_RGB:
          d[x] = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | 0xFF000000u;
          s += 3;
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          d[x] = uint32_t(s[0]) * 0x010101u | uint32_t(s[1]) << 24;
          s += 2;
          break;
        default:
          d[x] = uint32_t(s[0]) * 0x010101u | 0xFF000000u;
          s += 1;
      }
    }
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
  png_bytep volatile image = nullptr;
  png_bytepp volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    BmpDelete(result);
    free(image);
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return -1;
  }
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  png_set_read_user_chunk_fn(png, nullptr, PNGReadUserChunk);
  png_set_read_status_fn(png, PNGReadRowDone);
  // Pictures larger than a page raster are refused when the header is read.
  png_set_user_limits(png, BmpMaxSide, BmpMaxSide);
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
    size_t rowBytes = png_get_rowbytes(png, info);
    image = static_cast<png_bytep>(malloc(rowBytes * height));
    rows = static_cast<png_bytepp>(malloc(sizeof(png_bytep) * height));
    if (image && rows) {
      for (png_uint_32 y = 0; y < height; ++y) rows[y] = image + size_t{y} * rowBytes;
      png_read_image(png, rows);
      png_read_end(png, info);
      if (bitDepth == 8 && !(colourType & PNG_COLOR_MASK_PALETTE)) {
        result = BmpNew(int(width), int(height), 0);
        if (result && result->width == int(width) && result->height == int(height)) {
          FillPage(result, rows, colourType);
          *page = result;
          result = nullptr;
          rc = 1;
        }
      }
    }
  }
  BmpDelete(result);
  free(image);
  free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return rc;
}
