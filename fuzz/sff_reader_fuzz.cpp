// fuzz-libs: orva_fax
// The SFF reader on outside bytes: the document as given, the bytes as the records of a
// page behind a valid header now and then, and the record walk into a small page. The
// first page of the document is also read as bits, which must hold the raster's pixels.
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

// Reads the first page of the document both ways; aborts when they differ.
void CompareBitsWithRaster(const uint8_t* data, size_t size) {
  SFFPageReader forRaster, forBits;
  const int count = SFFPagesOpen(&forRaster, data, static_cast<uint32_t>(size));
  if (SFFPagesOpen(&forBits, data, static_cast<uint32_t>(size)) != count) abort();
  if (count <= 0) return;
  Bmp raster = {};
  PageSamples bits;
  const int read = SFFPagesRead(&forRaster, &raster);
  if (SFFPagesReadBits(&forBits, &bits) != read) abort();
  if (read) {
    if (bits.width != raster.width || bits.height != raster.height) abort();
    for (int y = 0; y < raster.height; ++y)
      for (int x = 0; x < raster.width; ++x) {
        const bool white = (PageSamplesRow(&bits, y)[x >> 3] >> (7 - (x & 7))) & 1;
        if (BmpRow(&raster, y)[x] != (white ? BmpWhite : BmpBlack)) abort();
      }
  }
  BmpFree(&raster);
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
  FreePages(pages, count);

  if (size > 0 && data[0] % 16 == 0) {
    // A document header pointing at the input as its first page header.
    std::vector<uint8_t> doc = {'S', 'f', 'f', 'f', 1, 0, 0, 0, 1, 0, 20, 0};
    doc.resize(20, 0);
    doc.insert(doc.end(), data + 1, data + size);
    pages = nullptr;
    int n = SFFRead(&pages, doc.data(), static_cast<uint32_t>(doc.size()));
    FreePages(pages, n);
    CompareBitsWithRaster(doc.data(), doc.size());
  } else {
    CompareBitsWithRaster(data, size);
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
