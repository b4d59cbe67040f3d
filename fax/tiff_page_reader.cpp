// Reading a TIFF file one page at a time. Black-and-white pages, the common fax case,
// are decoded row by row straight into the page raster; every other page is rendered by
// the library's RGBA interface directly into the page's memory, whose bottom-up row
// order is the interface's own. Either way a page costs its raster and nothing more.
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "fax/document_bound.h"
#include "fax/page_samples.h"
#include "fax/tiff_io.h"
#include "fax/tiff_open.h"
#include "fax/tiff_pages.h"
#include "fax/tiff_read_file.h"

namespace {

constexpr int TiffMaxFirstPage = 268435455;
// The further readers of a file (TIFFPagesOpenAnother, which read black-and-white strips
// on threads of their own) read without the library's memory mapping ("m"): a mapped
// file's pages stay resident once read, so each such reader of a long document would
// hold the whole file in memory once more. Their strips go through the library's buffer.
constexpr const char* TiffAnotherReadMode = "rm";

// Colour class from bits per sample x samples per pixel.
int ClassOfSampleBits(int bits) {
  if (bits == 8) return BmpClassGray;
  if (bits >= 24) return BmpClassColor;
  return BmpClassBilevel;
}

// The pixels of the eight bits of every byte value, first pixel from the high bit, for
// a 1 bit that is black (min-is-white) and one that is white (min-is-black).
struct BitPixels {
  uint32_t pixels[2][256][8];
};

const BitPixels& BitPixelTable() {
  static const BitPixels table = [] {
    BitPixels t{};
    for (int set = 0; set < 2; ++set)
      for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 8; ++i) {
          bool one = (v >> (7 - i)) & 1;
          bool black = set == 0 ? one : !one;
          t.pixels[set][v][i] = black ? BmpBlack : BmpWhite;
        }
    return t;
  }();
  return table;
}

// True for pages whose rows can be decoded directly: one bit per pixel, one sample,
// black and white photometric, stored in strips, top row first, with a compression whose
// codec decodes row by row (the fax codecs and the common lossless ones).
bool IsPlainBilevel(TIFF* tif) {
  if (TIFFIsTiled(tif)) return false;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: break;
    default: return false;
  }
  uint16_t bits = 1, samples = 1, photometric = 0, orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  return bits == 1 && samples == 1 && orientation == ORIENTATION_TOPLEFT &&
         (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
}

// Gives the page a block of width x height pixels, keeping the one it has when that
// has room for them and carries no drawing context (a page fitted in its own block
// keeps the block's size); drops its text. 0 when memory is short (the page is then
// empty).
int PreparePage(Bmp* page, uint32_t width, uint32_t height) {
  free(page->text);
  page->text = nullptr;
  if (page->pixels && !page->dc && malloc_usable_size(page->pixels) >= size_t{width} * height * sizeof(uint32_t)) {
    page->width = int32_t(width);
    page->height = int32_t(height);
    return 1;
  }
  BmpFree(page);
  return BmpAllocate(page, int(width), int(height));
}

int ReadBilevelRows(TIFF* tif, Bmp* page, uint32_t width, uint32_t height) {
  uint16_t photometric = 0;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  const auto& pixels = BitPixelTable().pixels[photometric == PHOTOMETRIC_MINISWHITE ? 0 : 1];
  tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize < tmsize_t((width + 7) / 8)) return TIFFReadRenderFailed;
  uint8_t* line = static_cast<uint8_t*>(_TIFFmalloc(lineSize));
  if (!line) return TIFFReadNoMemory;
  int rc = 0;
  for (uint32_t y = 0; y < height && rc == 0; ++y) {
    if (TIFFReadScanline(tif, line, y, 0) < 0) {
      rc = TIFFReadRenderFailed;
      break;
    }
    uint32_t* row = BmpRow(page, int(y));
    uint32_t whole = width / 8;
    for (uint32_t i = 0; i < whole; ++i) memcpy(row + 8 * i, pixels[line[i]], 8 * sizeof(uint32_t));
    for (uint32_t x = whole * 8; x < width; ++x) row[x] = pixels[line[whole]][x & 7];
  }
  _TIFFfree(line);
  return rc;
}

int ReadRgbaPage(TIFF* tif, const char* path, Bmp* page) {
  char message[1024] = "";
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif, 1, message)) {
    TIFFErrorExtR(tif, path, "%s", message);
    return TIFFReadRefused;
  }
  uint32_t width = image.width, height = image.height;
  int rc = 0;
  if (width < 1 || height < 1 || width > uint32_t(BmpMaxSide) || height > uint32_t(BmpMaxSide)) {
    rc = TIFFReadNoMemory;
  } else if (!PreparePage(page, width, height)) {
    rc = TIFFReadNoMemory;
  } else if (!TIFFRGBAImageGet(&image, page->pixels, width, height)) {
    rc = TIFFReadRenderFailed;
  } else {
    // The raster starts with the bottom row, as the page's memory does.
    size_t count = size_t{width} * height;
    for (size_t i = 0; i < count; ++i) page->pixels[i] = PixelSwapRB(page->pixels[i]);
    page->colorClass = ClassOfSampleBits(image.bitspersample * image.samplesperpixel);
  }
  TIFFRGBAImageEnd(&image);
  return rc;
}

}  // namespace

int TIFFPagesOpen(TIFFPageReader* reader, const char* path, int first, int count) {
  memset(reader, 0, sizeof *reader);
  if (first < 1 || first > TiffMaxFirstPage) first = 1;
  if (!path) return TIFFReadBadArgument;
  TIFF* tif = TiffOpenWithHandlers(path, "r", 1);
  if (!tif) return TIFFReadOpenFailed;
  reader->tif = tif;
  reader->path = path;
  reader->first = first;
  const int64_t end = count <= 0 ? INT64_MAX : int64_t{first} + count;
  int rc = 0;
  for (int64_t d = 1; d < end && rc == 0; ++d) {
    // A file of more directories than a document may have pages is refused at the first
    // directory past the bound, however many follow: the walk's time and the library's
    // memory of the directories seen stay those of a document within the bound.
    if (d > FaxMaxDocumentPages) {
      rc = TIFFReadDocumentTooLarge;
      reader->count = FaxMaxDocumentPages + 1;
      break;
    }
    if (d >= first) {
      uint32_t width = 0, height = 0;
      TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
      if (width > uint32_t(BmpMaxSide) || height > uint32_t(BmpMaxSide))
        rc = TIFFReadNoMemory;
      else if (int64_t{width} * height > BmpMaxReadPixels)
        rc = TIFFReadPageTooLarge;
      reader->pixels += FaxPageWork(width, height);
      if (int64_t{width} * height > reader->largest) reader->largest = int64_t{width} * height;
      ++reader->count;
      if (rc) reader->badPage = int(d);
    }
    if (rc || d + 1 >= end || TIFFLastDirectory(tif)) break;
    if (!TIFFReadDirectory(tif)) {
      // The directory before names this one, so the file is damaged, not at its end.
      rc = TIFFReadBadDirectory;
      reader->badPage = int(d + 1);
    }
  }
  if (rc == 0 && !FaxDocumentWithinBound(reader->count, reader->pixels)) rc = TIFFReadDocumentTooLarge;
  if (rc == 0 && reader->count > 0 && !TIFFSetDirectory(tif, tdir_t(first - 1))) {
    rc = TIFFReadBadDirectory;
    reader->badPage = first;
  }
  // The walk touched every directory of the mapped file: those pages are let go, as are
  // the pages of each strip once its page is read, so that memory does not grow with
  // the document.
  TiffReadFileReleasePages(tif);
  if (rc) {
    // The pages walked and the one at fault stay known for the caller's message.
    const int bad = reader->badPage, walked = reader->count;
    TIFFPagesClose(reader);
    reader->badPage = bad;
    reader->count = walked;
  }
  return rc;
}

namespace {

// Makes page index (from 0, of the reader's pages) the file's current directory and
// readies the library's buffer for its strips. 0, or a TIFFRead* code.
int GoToPage(TIFFPageReader* reader, int index) {
  TIFF* tif = reader->tif;
  reader->badPage = reader->first + index;
  // The directory is read afresh also when it is the current one: the library's state
  // of a strip already read would not survive the new buffer below.
  const tdir_t want = tdir_t(reader->first - 1 + index), at = TIFFCurrentDirectory(tif);
  if (!(want == at + 1 ? TIFFReadDirectory(tif) : TIFFSetDirectory(tif, want))) return TIFFReadBadDirectory;
  // The library reads a Group 4 strip in place from the file's mapping and then takes
  // the mapping for a buffer of its own when a later page's strip has to be read into
  // one (a Deflate page after a Group 4 page failed with "Data buffer too small"): each
  // page starts with a small buffer of the library's own, which it grows as needed.
  // (Old-style JPEG reads no raw strips; the call is not meant for it.)
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_OJPEG && !TIFFReadBufferSetup(tif, nullptr, 1024)) return TIFFReadNoMemory;
  return 0;
}

// GoToPage for a page index of the reader (checked), with the page's size. 0, or a
// TIFFRead* code.
int GoToPageOfSize(TIFFPageReader* reader, int index, uint32_t* width, uint32_t* height) {
  if (!reader->tif || index < 0 || index >= reader->count) return TIFFReadBadArgument;
  int rc = GoToPage(reader, index);
  if (rc != 0) return rc;
  TIFFGetField(reader->tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFGetField(reader->tif, TIFFTAG_IMAGELENGTH, height);
  return 0;
}

// The current page's description as a new heap copy, or null.
char* PageDescription(TIFF* tif) {
  char* description = nullptr;
  return TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description ? strdup(description) : nullptr;
}

// The rows of a plain black-and-white page as bits, 1 = white, padding 0.
int ReadBilevelBits(TIFF* tif, PageSamples* bits, uint32_t width, uint32_t height) {
  uint16_t photometric = 0;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  const uint8_t flip = photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0;
  const size_t rowBytes = (size_t{width} + 7) / 8;
  tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize < tmsize_t(rowBytes)) return TIFFReadRenderFailed;
  // A scanline longer than the row is read aside.
  uint8_t* line = lineSize == tmsize_t(rowBytes) ? nullptr : static_cast<uint8_t*>(_TIFFmalloc(lineSize));
  if (lineSize != tmsize_t(rowBytes) && !line) return TIFFReadNoMemory;
  const uint8_t padding = static_cast<uint8_t>(width % 8 ? 0xFF00 >> (width % 8) : 0xFF);
  int rc = 0;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = PageSamplesRow(bits, int(y));
    if (TIFFReadScanline(tif, line ? line : row, y, 0) < 0) {
      rc = TIFFReadRenderFailed;
      break;
    }
    if (line) memcpy(row, line, rowBytes);
    for (size_t i = 0; i < rowBytes; ++i) row[i] ^= flip;
    row[rowBytes - 1] &= padding;
  }
  if (line) _TIFFfree(line);
  return rc;
}

}  // namespace

int TIFFPagesOpenAnother(const TIFFPageReader* from, TIFFPageReader* reader) {
  memset(reader, 0, sizeof *reader);
  if (!from->tif || !from->path) return TIFFReadBadArgument;
  TIFF* tif = TiffOpenWithHandlers(from->path, TiffAnotherReadMode, 1);
  if (!tif) return TIFFReadOpenFailed;
  reader->tif = tif;
  reader->path = from->path;
  reader->first = from->first;
  reader->count = from->count;
  reader->pixels = from->pixels;
  reader->largest = from->largest;
  return 0;
}

int TIFFPagesReadAt(TIFFPageReader* reader, int index, Bmp* page) {
  uint32_t width = 0, height = 0;
  int rc = GoToPageOfSize(reader, index, &width, &height);
  if (rc != 0) return rc;
  TIFF* tif = reader->tif;
  if (IsPlainBilevel(tif) && width >= 1 && height >= 1) {
    rc = PreparePage(page, width, height) ? ReadBilevelRows(tif, page, width, height) : TIFFReadNoMemory;
    page->colorClass = BmpClassBilevel;
  } else {
    rc = ReadRgbaPage(tif, reader->path, page);
  }
  if (rc != 0) {
    BmpFree(page);
    return rc;
  }
  page->text = PageDescription(tif);
  TiffReadFileReleasePages(tif);
  reader->read = index + 1;
  reader->badPage = 0;
  return 0;
}

int TIFFPagesRead(TIFFPageReader* reader, Bmp* page) {
  if (!reader->tif || reader->read >= reader->count) return TIFFReadBadArgument;
  return TIFFPagesReadAt(reader, reader->read, page);
}

int TIFFPagesReadBits(TIFFPageReader* reader, int index, PageSamples* bits) {
  uint32_t width = 0, height = 0;
  int rc = GoToPageOfSize(reader, index, &width, &height);
  if (rc != 0) return rc;
  TIFF* tif = reader->tif;
  if (!IsPlainBilevel(tif) || width < 1 || height < 1) {
    reader->badPage = 0;
    return TIFFReadNotBilevel;
  }
  free(bits->text);
  bits->text = nullptr;
  rc = PageSamplesAllocate(bits, int(width), int(height)) ? ReadBilevelBits(tif, bits, width, height)
                                                                            : TIFFReadNoMemory;
  if (rc != 0) return rc;
  bits->text = PageDescription(tif);
  TiffReadFileReleasePages(tif);
  reader->read = index + 1;
  reader->badPage = 0;
  return 0;
}

void TIFFPagesClose(TIFFPageReader* reader) {
  if (reader->tif) TIFFClose(reader->tif);
  memset(reader, 0, sizeof *reader);
}
