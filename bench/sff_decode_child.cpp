// A fresh process that reads an SFF document as the conversion reads SFF input: the file
// whole into memory, then page by page into bits reused from page to page. Prints the
// page count and the CRC-32 of all pages' bits (fax_sff_bench checks it).
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include "common/files.h"
#include "fax/page_samples.h"
#include "fax/sff.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int32_t size = 0;
  char* data = FileReadAll(argv[1], &size);
  if (!data) return 2;
  SFFPageReader reader;
  const int count = SFFPagesOpen(&reader, reinterpret_cast<const uint8_t*>(data), uint32_t(size));
  PageSamples bits;
  uLong crc = crc32(0, nullptr, 0);
  int read = 0;
  for (; read < count && SFFPagesReadBits(&reader, &bits); ++read)
    crc = crc32(crc, bits.data, uInt(bits.rowBytes * size_t(bits.height)));
  printf("%d %08lx\n", read, crc);
  PageSamplesFree(&bits);
  free(data);
  return read == count ? 0 : 1;
}
