// fuzz-libs: orva_fax
// The TIFF reader on outside bytes, passed through a temporary file as the readers
// take paths.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "fax/tiff_io.h"
#include "fuzz/fuzz_scratch_file.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = FuzzScratchOpen("tiff_reader_fuzz");
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  Bmp* pages = nullptr;
  int n = TIFFReadEx(&pages, gFuzzScratchPath, 1, 3);
  for (int i = 0; i < n; ++i) BmpFree(&pages[i]);
  free(pages);
  TIFFPageCount(gFuzzScratchPath);
  return 0;
}
