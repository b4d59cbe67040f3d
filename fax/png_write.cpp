// Writing a page raster as a small PNG preview (box-averaged), one tEXt chunk naming
// the software. libpng reports errors by a long jump back to the recovery point.
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "common/file_replace.h"
#include "common/log.h"
#include "fax/page_samples.h"
#include "fax/png_io.h"
#include "fax/product_version.h"

namespace {

void PNGWriteError(png_structp png, png_const_charp message) {
  LogPrintf("PNG file write error: %s", message ? message : "");
  png_longjmp(png, 1);
}
void PNGWriteWarning(png_structp, png_const_charp) {}
void PNGWriteRowDone(png_structp, png_uint_32, int) {}

// Smallest whole factor c for which width / c and height / c fit the limits.
int ShrinkFactor(int width, int height, int maxWidth, int maxHeight) {
  int c = 1;
  while ((maxWidth > 0 && width / c > maxWidth) || (maxHeight > 0 && height / c > maxHeight)) ++c;
  return c;
}

// Preview row r: each pixel the per-byte average of a c x c block of the page.
template <class RowFn>
void AverageRow(RowFn& pageRow, int c, int r, int outWidth, uint32_t* sums, png_byte* out) {
  memset(sums, 0, sizeof(uint32_t) * 4 * size_t(outWidth) * c);
  for (int y = r * c; y < r * c + c; ++y) {
    const uint32_t* row = pageRow(y);
    for (int x = 0; x < outWidth * c; ++x)
      for (int b = 0; b < 4; ++b) sums[4 * x + b] += (row[x] >> (8 * b)) & 0xFF;
  }
  const uint64_t area = uint64_t(c) * c;
  for (int p = 0; p < outWidth; ++p)
    for (int b = 0; b < 4; ++b) {
      uint64_t total = 0;
      for (int x = p * c; x < p * c + c; ++x) total += sums[4 * x + b];
      out[4 * p + b] = static_cast<png_byte>(total / area);
    }
}

// AverageRow of a fitted page (page_samples.h), whose pixels are gray (blue, green and
// red alike, alpha 255) or black and white: the same averages from one sum a pixel.
void AverageFittedRow(FittedRows* rows, int c, int r, int outWidth, uint32_t* sums, png_byte* out) {
  const size_t n = size_t(outWidth) * c;
  const bool gray = rows->fitted->colorClass == BmpClassGray;
  memset(sums, 0, sizeof(uint32_t) * n);
  for (int y = r * c; y < r * c + c; ++y) {
    const uint8_t* row = FittedRowsRow(rows, y);
    if (gray) {
      for (size_t x = 0; x < n; ++x) sums[x] += row[x];
    } else {
      size_t x = 0;
      for (; x + 8 <= n; x += 8) {
        const std::array<uint32_t, 8>& values = kBitPixelValues[row[x >> 3]];
        for (int k = 0; k < 8; ++k) sums[x + k] += values[k];
      }
      for (; x < n; ++x) sums[x] += 255u * ((row[x >> 3] >> (7 - (x & 7))) & 1u);
    }
  }
  const uint64_t area = uint64_t(c) * c;
  for (int p = 0; p < outWidth; ++p) {
    uint64_t total = 0;
    for (int x = p * c; x < p * c + c; ++x) total += sums[x];
    const png_byte v = static_cast<png_byte>(total / area);
    out[4 * p] = out[4 * p + 1] = out[4 * p + 2] = v;
    out[4 * p + 3] = 255;
  }
}

// Scratch rows of the shrinking path, freed also after a long jump.
struct Scratch {
  uint32_t* sums;
  png_byte* row;
};

// Everything the library may abandon by a long jump: header, text, rows, end. The
// picture is width x height pixels; pageRow(y) gives row y (0 = top), valid until the
// next call.
// averageRow(c, r, outWidth, sums, out) makes preview row r as AverageRow does.
template <class RowFn, class AverageFn>
void WritePicture(png_structp png, png_infop info, int width, int height, RowFn& pageRow, AverageFn& averageRow,
                  int maxWidth, int maxHeight, Scratch* scratch) {
  const int c = ShrinkFactor(width, height, maxWidth, maxHeight);
  const int outWidth = width / c, outHeight = height / c;
  png_set_write_status_fn(png, PNGWriteRowDone);
  png_set_IHDR(png, info, png_uint_32(outWidth), png_uint_32(outHeight), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  char software[64];
  ProductSoftwareText(software, sizeof software);
  png_text text;
  memset(&text, 0, sizeof text);
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = const_cast<char*>("Software");
  text.text = software;
  png_set_text(png, info, &text, 1);
  png_write_info(png, info);
  png_set_bgr(png);
  if (c == 1) {
    for (int y = 0; y < outHeight; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(pageRow(y)));
  } else {
    scratch->sums = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * 4 * size_t(outWidth) * c));
    scratch->row = static_cast<png_byte*>(malloc(4 * size_t(outWidth)));
    if (!scratch->sums || !scratch->row) png_error(png, "out of memory");
    for (int r = 0; r < outHeight; ++r) {
      averageRow(c, r, outWidth, scratch->sums, scratch->row);
      png_write_row(png, scratch->row);
    }
  }
  png_write_end(png, nullptr);
}

// Writes the preview into a new file beside path and flushes it to disk; the new file is
// left in *target (none on failure).
template <class RowFn, class AverageFn>
int WriteThumbnail(FileReplace* target, const char* path, int width, int height, RowFn& pageRow,
                   AverageFn& averageRow, int maxWidth, int maxHeight) {
  *target = FileReplace{-1, nullptr, "", ""};
  FILE* file = path && FileReplaceBegin(target, path, FileModeShared) ? FileReplaceStream(target) : nullptr;
  if (!file) {
    if (path) FileReplaceAbort(target);
    LogPrintf("file write error: can't open <%s>", path ? path : "");
    return 0;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGWriteError, PNGWriteWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  Scratch scratch = {nullptr, nullptr};
  int ok = 0;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    WritePicture(png, info, width, height, pageRow, averageRow, maxWidth, maxHeight, &scratch);
    ok = 1;
  }
  free(scratch.sums);
  free(scratch.row);
  png_destroy_write_struct(&png, &info);
  if (!ok || !FileReplaceFlush(target)) {
    FileReplaceAbort(target);
    return 0;
  }
  return 1;
}

}  // namespace

int PNGWriteThumbnail(const char* path, const Bmp* page, int maxWidth, int maxHeight) {
  FileReplace file;
  return PNGWriteThumbnailPending(&file, path, page, maxWidth, maxHeight) && FileReplaceCommit(&file) == 1 ? 1 : 0;
}

int PNGWriteThumbnailOfFitted(const char* path, const FittedPage* fitted, int maxWidth, int maxHeight) {
  FileReplace file;
  return PNGWriteThumbnailOfFittedPending(&file, path, fitted, maxWidth, maxHeight) && FileReplaceCommit(&file) == 1
             ? 1
             : 0;
}

int PNGWriteThumbnailPending(FileReplace* file, const char* path, const Bmp* page, int maxWidth, int maxHeight) {
  *file = FileReplace{-1, nullptr, "", ""};
  if (!page || !page->pixels) return 0;
  auto pageRow = [page](int y) -> const uint32_t* { return BmpRow(page, y); };
  auto averageRow = [&pageRow](int c, int r, int outWidth, uint32_t* sums, png_byte* out) {
    AverageRow(pageRow, c, r, outWidth, sums, out);
  };
  return WriteThumbnail(file, path, page->width, page->height, pageRow, averageRow, maxWidth, maxHeight);
}

int PNGWriteThumbnailOfFittedPending(FileReplace* file, const char* path, const FittedPage* fitted, int maxWidth,
                                     int maxHeight) {
  *file = FileReplace{-1, nullptr, "", ""};
  FittedRows rows;
  if (!fitted || !FittedRowsBegin(&rows, fitted)) return 0;
  std::vector<uint32_t> row;
  try {
    row.resize(static_cast<size_t>(fitted->width));
  } catch (...) {
    return 0;
  }
  auto pageRow = [&rows, &row](int y) -> const uint32_t* {
    FittedRowsPixels(&rows, y, row.data());
    return row.data();
  };
  auto averageRow = [&rows](int c, int r, int outWidth, uint32_t* sums, png_byte* out) {
    AverageFittedRow(&rows, c, r, outWidth, sums, out);
  };
  return WriteThumbnail(file, path, fitted->width, fitted->height, pageRow, averageRow, maxWidth, maxHeight);
}
