// Writing page rasters as multi-page TIFF files: Group 4 for black-and-white pages,
// Adobe Deflate for gray and colour pages. Every library call's result is checked; the
// file is written beside the target and replaces it only when all went well.
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/file_replace.h"
#include "common/log.h"
#include "fax/deflate_block.h"
#include "fax/g4_encode.h"
#include "fax/page_memory.h"
#include "fax/page_samples.h"
#include "fax/product_version.h"
#include "fax/tiff_io.h"
#include "fax/tiff_open.h"
#include "platform/last_error.h"
#include "platform/raster_samples.h"

namespace {

// One image row in the page's bit depth.
void FillRow(const uint32_t* px, int width, int bits, uint8_t* out) {
  switch (bits) {
    case 8: {
      auto weigh = [px, out](int from, int to) {
        for (int x = from; x < to; ++x) {
          uint32_t p = px[x];
          // White (the most of a page) is 255 without the division.
          out[x] = (p & 0xFFFFFFu) == 0xFFFFFFu
                       ? 255
                       : static_cast<uint8_t>((3 * ((p >> 16) & 0xFF) + 6 * ((p >> 8) & 0xFF) + (p & 0xFF)) / 10);
        }
      };
      // Pixels whose blue, green and red are one value v (every pixel of a gray page)
      // give v itself, (3 v + 6 v + v) / 10: eight of them at once.
      const __m128i low = _mm_set1_epi32(0xFF);
      int x = 0;
      for (; x + 8 <= width; x += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x + 4));
        __m128i ga = _mm_and_si128(_mm_srli_epi32(a, 8), low), gb = _mm_and_si128(_mm_srli_epi32(b, 8), low);
        __m128i same = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi32(ga, _mm_and_si128(a, low)),
                          _mm_cmpeq_epi32(ga, _mm_and_si128(_mm_srli_epi32(a, 16), low))),
            _mm_and_si128(_mm_cmpeq_epi32(gb, _mm_and_si128(b, low)),
                          _mm_cmpeq_epi32(gb, _mm_and_si128(_mm_srli_epi32(b, 16), low))));
        if (_mm_movemask_epi8(same) != 0xFFFF) {
          weigh(x, x + 8);
          continue;
        }
        __m128i words = _mm_packs_epi32(ga, gb);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
      }
      weigh(x, width);
      break;
    }
    case 24:
      for (int x = 0; x < width; ++x, out += 3) {
        uint32_t p = px[x];
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
      }
      break;
    case 32:
      for (int x = 0; x < width; ++x, out += 4) {
        uint32_t p = px[x];
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
        out[3] = static_cast<uint8_t>(p >> 24);
      }
      break;
    default: {
      // Error diffusion along the row; 1 = black under min-is-white. The carried error
      // stays within -127..127, so a pure black or pure white pixel keeps its colour and
      // leaves the error as it is: eight such pixels in a row give their byte at once.
      memset(out, 0, static_cast<size_t>(width + 7) / 8);
      const __m128i colour = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128();
      int e = 0;
      int x = 0;
      auto diffuse = [&e, px, out](int from, int to) {
        for (int i = from; i < to; ++i) {
          uint32_t p = px[i];
          e += static_cast<int>(((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3);
          if (e < 128)
            out[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
          else
            e -= 255;
        }
      };
      for (; x + 8 <= width; x += 8) {
        __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x)), colour);
        __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x + 4)), colour);
        __m128i blackA = _mm_cmpeq_epi32(a, zero), blackB = _mm_cmpeq_epi32(b, zero);
        int pure = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(blackA, _mm_cmpeq_epi32(a, colour)))) &
                   _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(blackB, _mm_cmpeq_epi32(b, colour))));
        if (pure != 15) {
          diffuse(x, x + 8);
          continue;
        }
        int black = _mm_movemask_ps(_mm_castsi128_ps(blackA)) | _mm_movemask_ps(_mm_castsi128_ps(blackB)) << 4;
        out[x >> 3] = RasterBitReversed(black);
      }
      diffuse(x, width);
    }
  }
}

int SetPageTags(TIFF* tif, const Bmp* page, int bits, int index, int count, int quality, const char* software) {
  uint32_t width = static_cast<uint32_t>(page->width), height = static_cast<uint32_t>(page->height);
  int ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  if (bits == 1) {
    ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
         TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_CLASSF) && TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
  } else {
    ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bits / 8) &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
         TIFFSetField(tif, TIFFTAG_ZIPQUALITY, quality) &&
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bits == 8 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  }
  float resolution = static_cast<float>(page->width * 200.0 / 1728.0);
  ok = ok && TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
       TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 0xFFFFFFFFu) &&
       TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
       TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB) && TIFFSetField(tif, TIFFTAG_SOFTWARE, software) &&
       TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolution) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolution) &&
       TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
       TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
       TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(index), static_cast<uint16_t>(count));
  if (ok && page->text) ok = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, page->text);
  return ok;
}

int CodeDeflateRaster(const Bmp* page, int quality, TIFFCodedPage* coded);

int WritePage(TIFF* tif, const Bmp* page, int index, int count, int quality, const char* software) {
  if (page->width < 1 || page->height < 1 || !page->pixels) return 0;
  int bits = BmpBitsPerPixel(page->colorClass);
  if (!SetPageTags(tif, page, bits, index, count, quality, software)) return 0;
  if (bits != 1) {
    // Gray and colour strips are deflated in one block (as TIFFPageCode does).
    TIFFCodedPage coded;
    return CodeDeflateRaster(page, quality, &coded) &&
           TIFFWriteRawStrip(tif, 0, coded.strip.data(), static_cast<tmsize_t>(coded.strip.size())) >= 0 &&
           TIFFWriteDirectory(tif);
  }
  std::vector<uint8_t> row((static_cast<size_t>(bits) * page->width + 7) / 8);
  for (int y = 0; y < page->height; ++y) {
    FillRow(BmpRow(page, y), page->width, bits, row.data());
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) return 0;
  }
  return TIFFWriteDirectory(tif);
}

// The library's buffer of coded bytes while a page is coded into memory.
constexpr tmsize_t kCodeBufferSize = 64 * 1024;

// A file in memory for the library to code a page into.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t at = 0;
};

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile* f = static_cast<MemoryFile*>(handle);
  uint64_t left = f->at < f->bytes.size() ? f->bytes.size() - f->at : 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(size)));
  if (n) memcpy(buffer, f->bytes.data() + f->at, n);
  f->at += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile* f = static_cast<MemoryFile*>(handle);
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  try {
    if (f->at == f->bytes.size()) {
      f->bytes.insert(f->bytes.end(), data, data + size);  // the common case: the file grows
    } else {
      if (f->at + static_cast<uint64_t>(size) > f->bytes.size()) f->bytes.resize(f->at + static_cast<uint64_t>(size));
      memcpy(f->bytes.data() + f->at, data, static_cast<size_t>(size));
    }
  } catch (...) {
    return 0;
  }
  f->at += static_cast<uint64_t>(size);
  return size;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  MemoryFile* f = static_cast<MemoryFile*>(handle);
  if (whence == SEEK_CUR) offset += f->at;
  if (whence == SEEK_END) offset += f->bytes.size();
  f->at = offset;
  return offset;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

}  // namespace

namespace {

// Codes a page into *coded with the tags of page (its size, class and text; its pixels
// are not read) and the rows that fillRow(y, row) packs in the page's bit depth.
// Notes the page's size, class and text beside its strip.
void NotePage(const Bmp* page, TIFFCodedPage* coded) {
  coded->width = page->width;
  coded->height = page->height;
  coded->colorClass = page->colorClass;
  coded->hasText = page->text != nullptr;
  if (page->text) coded->text = page->text;
}

// The Adobe Deflate strip of a gray or colour page: its rows (no predictor) deflated in
// one block at the quality's level, a zlib stream as the library would write it.
// With whole, the rows lie there one after another and are compressed as they lie.
template <class FillRowFn>
int CodeDeflatePage(const Bmp* page, int bits, int quality, TIFFCodedPage* coded, FillRowFn&& fillRow,
                    const uint8_t* whole = nullptr) {
  const size_t rowBytes = static_cast<size_t>(bits / 8) * static_cast<size_t>(page->width);
  const size_t size = rowBytes * static_cast<size_t>(page->height);
  uint8_t* samples = whole ? nullptr : PageMemoryTake(size);
  if (!whole && !samples) return 0;
  for (int y = 0; !whole && y < page->height; ++y) {
    uint8_t* out = samples + static_cast<size_t>(y) * rowBytes;
    const uint8_t* row = fillRow(y, out);
    if (row != out) memcpy(out, row, rowBytes);
  }
  size_t packedSize = 0;
  uint8_t* packed = DeflateBlock(whole ? whole : samples, size, quality, &packedSize);
  PageMemoryRelease(samples, size);
  int ok = packed != nullptr;
  // The pages' fill order is 2: the library reverses the bits of every coded byte it
  // writes (and reads), the Deflate stream's as well.
  if (ok) TIFFReverseBits(packed, static_cast<tmsize_t>(packedSize));
  try {
    if (ok) coded->strip.assign(packed, packed + packedSize);
    NotePage(page, coded);
  } catch (...) {
    ok = 0;
  }
  free(packed);
  if (!ok) *coded = TIFFCodedPage{};
  return ok;
}

template <class FillRowFn>
int CodePage(const Bmp* page, int quality, TIFFCodedPage* coded, FillRowFn&& fillRow) {
  if (BmpBitsPerPixel(page->colorClass) != 1)
    return CodeDeflatePage(page, BmpBitsPerPixel(page->colorClass), quality, coded, fillRow);
  MemoryFile file;
  TIFF* tif = TiffClientOpenWithHandlers("page", "w", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                         MemorySize, MemoryMap, MemoryUnmap);
  if (!tif) return 0;
  // The strip is coded under the very tags the document's page gets; the library adds
  // it to the file as it codes it and flushes the rest when the data is flushed.
  int bits = BmpBitsPerPixel(page->colorClass);
  char software[64];
  ProductSoftwareText(software, sizeof software);
  int ok = SetPageTags(tif, page, bits, 0, 1, quality, software);
  // The coded bytes go to the memory file a little at a time instead of through a
  // buffer of the whole strip's size.
  ok = ok && TIFFWriteBufferSetup(tif, nullptr, kCodeBufferSize);
  try {
    std::vector<uint8_t> row((static_cast<size_t>(bits) * page->width + 7) / 8);
    for (int y = 0; ok && y < page->height; ++y) {
      ok = TIFFWriteScanline(tif, fillRow(y, row.data()), static_cast<uint32_t>(y), 0) >= 0;
    }
  } catch (...) {
    ok = 0;
  }
  uint64_t* offsets = nullptr;
  uint64_t* sizes = nullptr;
  ok = ok && TIFFFlushData(tif) && TIFFNumberOfStrips(tif) == 1 && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) &&
       TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes) && offsets && sizes &&
       offsets[0] + sizes[0] <= file.bytes.size();
  const uint64_t offset = ok ? offsets[0] : 0, size = ok ? sizes[0] : 0;
  TIFFCleanup(tif);  // the directory is not needed: nothing more is written
  if (ok) {
    try {
      // The strip is the file's bytes from its offset on: kept in place of a copy.
      file.bytes.resize(offset + size);
      file.bytes.erase(file.bytes.begin(), file.bytes.begin() + static_cast<ptrdiff_t>(offset));
      coded->strip = std::move(file.bytes);
      coded->hasText = page->text != nullptr;
      if (page->text) coded->text = page->text;
    } catch (...) {
      ok = 0;
    }
  }
  coded->width = page->width;
  coded->height = page->height;
  coded->colorClass = page->colorClass;
  if (!ok) *coded = TIFFCodedPage{};
  return ok;
}

}  // namespace

namespace {

int CodeDeflateRaster(const Bmp* page, int quality, TIFFCodedPage* coded) {
  const int bits = BmpBitsPerPixel(page->colorClass);
  return CodeDeflatePage(page, bits, quality, coded, [page, bits](int y, uint8_t* row) {
    FillRow(BmpRow(page, y), page->width, bits, row);
    return row;
  });
}

}  // namespace

int TIFFPageCode(const Bmp* page, int quality, TIFFCodedPage* coded) {
  *coded = TIFFCodedPage{};
  if (!page || page->width < 1 || page->height < 1 || !page->pixels) return 0;
  const int bits = BmpBitsPerPixel(page->colorClass);
  return CodePage(page, quality, coded, [page, bits](int y, uint8_t* row) {
    FillRow(BmpRow(page, y), page->width, bits, row);
    return row;
  });
}

int TIFFPageCodeFitted(const FittedPage* fitted, int quality, TIFFCodedPage* coded) {
  *coded = TIFFCodedPage{};
  FittedRows rows;
  if (!fitted || !FittedRowsBegin(&rows, fitted)) return 0;
  // The tags of the fitted page.
  const Bmp page{nullptr, nullptr, nullptr, fitted->width, fitted->height, fitted->colorClass, fitted->page->text};
  // FillRow gives a gray pixel's own byte. The library only reads the rows it is given
  // (no predictor, no byte swapping at 8 bits).
  if (fitted->colorClass == BmpClassGray)
    return CodeDeflatePage(
        &page, 8, quality, coded, [&rows](int y, uint8_t*) { return FittedRowsRow(&rows, y); },
        FittedPageContiguous(fitted));
  // The Group 4 strip straight from the rows of bits: the library's coding of the same
  // rows, byte for byte.
  G4Strip strip;
  int ok = G4StripBegin(&strip, fitted->width);
  for (int y = 0; ok && y < fitted->height; ++y) ok = G4StripAddRow(&strip, FittedRowsRow(&rows, y));
  ok = ok && G4StripEnd(&strip, &coded->strip);
  try {
    if (ok) NotePage(&page, coded);
  } catch (...) {
    ok = 0;
  }
  if (!ok) *coded = TIFFCodedPage{};
  return ok;
}

int TIFFPageCodeFromStream(const FittedPage* fitted, const uint8_t* stream, size_t size, TIFFCodedPage* coded) {
  *coded = TIFFCodedPage{};
  if (!fitted || fitted->colorClass != BmpClassGray || !stream || !size) return 0;
  const Bmp page{nullptr, nullptr, nullptr, fitted->width, fitted->height, fitted->colorClass, fitted->page->text};
  try {
    coded->strip.assign(stream, stream + size);
    NotePage(&page, coded);
  } catch (...) {
    *coded = TIFFCodedPage{};
    return 0;
  }
  // Reversed as CodeDeflatePage reverses its own stream (fill order 2).
  TIFFReverseBits(coded->strip.data(), static_cast<tmsize_t>(size));
  return 1;
}

int TIFFDocumentAddCoded(TIFFDocument* document, const TIFFCodedPage* coded) {
  if (!document->tif) return 0;
  TIFF* tif = document->tif;
  // The tags are the page's; only the raster is missing.
  Bmp page{nullptr, nullptr, nullptr, coded->width, coded->height, coded->colorClass,
           coded->hasText ? const_cast<char*>(coded->text.c_str()) : nullptr};
  int ok = !coded->strip.empty() && SetPageTags(tif, &page, BmpBitsPerPixel(coded->colorClass), document->written,
                                                 document->count, document->quality, document->software) &&
           TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(coded->strip.data()),
                             static_cast<tmsize_t>(coded->strip.size())) >= 0 &&
           TIFFWriteDirectory(tif);
  if (!ok) {
    TIFFDocumentAbandon(document);
    return 0;
  }
  ++document->written;
  return 1;
}

int TIFFDocumentOpen(TIFFDocument* document, const char* path, const char* mode, int count, int quality) {
  *document = TIFFDocument{};
  if (!path || !mode) return 0;
  document->count = count;
  document->quality = quality;
  ProductSoftwareText(document->software, sizeof document->software);
  // The pages go into a new file beside the target (for appending, a copy of the
  // present one) that replaces the target only when everything was written.
  FileReplace* file = &document->file;
  int tiffFd = -1;
  if (FileReplaceBegin(file, path, FileModeShared) &&
      (mode[0] != 'a' || FileReplaceCopyTarget(file) || PlatformGetLastError() == kErrorFileNotFound))
    tiffFd = dup(file->fd);
  TIFF* tif = tiffFd >= 0 ? TiffFdOpenWithHandlers(tiffFd, path, mode, 0) : nullptr;
  if (!tif) {
    if (tiffFd >= 0) close(tiffFd);
    FileReplaceAbort(file);
    LogPrintf("file write error: can't open <%s>", path);
    return 0;
  }
  document->tif = tif;
  return 1;
}

int TIFFDocumentAddPage(TIFFDocument* document, const Bmp* page) {
  if (!document->tif) return 0;
  if (!WritePage(document->tif, page, document->written, document->count, document->quality, document->software)) {
    TIFFDocumentAbandon(document);
    return 0;
  }
  ++document->written;
  return 1;
}

int TIFFDocumentClose(TIFFDocument* document) {
  FileReplace file = {-1, nullptr, "", ""};
  return TIFFDocumentComplete(document, &file) && FileReplaceCommit(&file) == 1 ? 1 : 0;
}

int TIFFDocumentComplete(TIFFDocument* document, FileReplace* file) {
  *file = FileReplace{-1, nullptr, "", ""};
  if (!document->tif) return 0;
  int ok = TIFFFlush(document->tif);
  TIFFClose(document->tif);
  document->tif = nullptr;
  ok = ok && FileReplaceFlush(&document->file) == 1;
  if (ok)
    *file = document->file;
  else
    FileReplaceAbort(&document->file);
  *document = TIFFDocument{};
  return ok;
}

void TIFFDocumentAbandon(TIFFDocument* document) {
  if (!document->tif) return;
  TIFFClose(document->tif);
  FileReplaceAbort(&document->file);
  *document = TIFFDocument{};
}

int TIFFWritePages(const char* path, const char* mode, const Bmp* pages, int count, int quality) {
  if (!path || !mode || (!pages && count > 0)) return 0;
  TIFFDocument document;
  if (!TIFFDocumentOpen(&document, path, mode, count, quality)) return 0;
  for (int i = 0; i < count; ++i)
    if (!TIFFDocumentAddPage(&document, &pages[i])) return 0;
  return TIFFDocumentClose(&document);
}

int TIFFWrite(const char* path, const Bmp* pages, int count) {
  return TIFFWritePages(path, "w", pages, count, TIFFDefaultQuality);
}

int TIFFWriteQ(const char* path, const Bmp* pages, int count, int quality) {
  return TIFFWritePages(path, "w", pages, count, std::clamp(quality, 3, 9));
}

int TIFFAppend(const char* path, const Bmp* pages, int count) {
  return TIFFWritePages(path, "a", pages, count, TIFFDefaultQuality);
}

int TIFFAppendQ(const char* path, const Bmp* pages, int count, int quality) {
  return TIFFWritePages(path, "a", pages, count, std::clamp(quality, 3, 9));
}
