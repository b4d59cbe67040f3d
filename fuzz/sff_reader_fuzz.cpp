// fuzz-libs: orva_fax
// The SFF reader on outside bytes: the document as given, the bytes as the records of a
// page behind a valid header now and then, and the record walk into a small page. The
// first page is also read as bits, which must hold the raster's pixels.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fax/page_samples.h"
#include "fax/sff.h"

namespace {

void FreePages(Bmp* pages, int count) {
  for (int i = 0; i < count; ++i) BmpFree(&pages[i]);
  free(pages);
}

// Reads the first page of the document as bits; they must hold the pixels of the same page
// read as a raster (the first of the count pages read), else this aborts.
void ReadFirstPageAsBits(const uint8_t* data, size_t size, const Bmp* pages, int count) {
  SFFPageReader reader;
  if (SFFPagesOpen(&reader, data, static_cast<uint32_t>(size)) <= 0) return;
  PageSamples bits;
  const int read = SFFPagesReadBits(&reader, &bits);
  if (read && count > 0) {
    const Bmp& raster = pages[0];
    if (bits.width != raster.width || bits.height != raster.height) abort();
    // White rows (most of them) are compared whole.
    const std::vector<uint8_t> whiteBits(bits.rowBytes, 0xFF);
    const std::vector<uint32_t> whitePixels(static_cast<size_t>(raster.width), BmpWhite);
    for (int y = 0; y < raster.height; ++y) {
      const uint8_t* row = PageSamplesRow(&bits, y);
      if (memcmp(row, whiteBits.data(), bits.rowBytes) == 0) {
        if (memcmp(BmpRow(&raster, y), whitePixels.data(), whitePixels.size() * sizeof(uint32_t)) != 0) abort();
        continue;
      }
      for (int x = 0; x < raster.width; ++x) {
        const bool white = (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (BmpRow(&raster, y)[x] != (white ? BmpWhite : BmpBlack)) abort();
      }
    }
  }
  PageSamplesFree(&bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;  // unknown-code reports
  (void)quiet;
  Bmp* pages = nullptr;
  // The read must finish before pages is looked at: as two arguments of one call the
  // two may be evaluated in either order.
  int count = SFFRead(&pages, data, static_cast<uint32_t>(size));
  ReadFirstPageAsBits(data, size, pages, count);
  FreePages(pages, count);

  if (size > 0 && data[0] % 16 == 0) {
    // A document header pointing at the input as its first page header.
    std::vector<uint8_t> doc = {'S', 'f', 'f', 'f', 1, 0, 0, 0, 1, 0, 20, 0};
    doc.resize(20, 0);
    doc.insert(doc.end(), data + 1, data + size);
    pages = nullptr;
    int n = SFFRead(&pages, doc.data(), static_cast<uint32_t>(doc.size()));
    ReadFirstPageAsBits(doc.data(), doc.size(), pages, n);
    FreePages(pages, n);
  }

  Bmp page;
  if (BmpInit(&page, 1728, 8, BmpWhite)) {
    uint16_t lines = 0;
    const uint8_t* stop = SFFDecodeRecords(&page, data, static_cast<int>(size), &lines, size % 2);
    if (stop < data || stop > data + size) abort();
    BmpFree(&page);
  }
  return 0;
}
