// fuzz-libs: orva_fax
// The SFF reader on outside bytes: the document as given, the bytes as the records of a
// page behind a valid header now and then, and the record walk into a small page.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fax/sff.h"

namespace {

void FreePages(Bmp* pages, int count) {
  for (int i = 0; i < count; ++i) BmpFree(&pages[i]);
  free(pages);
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
