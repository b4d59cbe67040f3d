// fuzz-libs: orva_fax
// The PNG reader on outside bytes (behind a PNG signature half of the time), passed
// through a temporary file as the reader takes a path.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "fax/png_io.h"
#include "fuzz/fuzz_scratch_file.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = FuzzScratchOpen("png_reader_fuzz");
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (fd < 0) return 0;
  off_t at = 0;
  if (ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && data[0] % 2 == 0) {
    if (pwrite(fd, signature, 8, 0) != 8) return 0;
    at = 8;
  }
  if (pwrite(fd, data, size, at) != static_cast<ssize_t>(size)) return 0;
  Bmp* page = nullptr;
  if (PNGRead(&page, gFuzzScratchPath) == 1) BmpDelete(page);
  return 0;
}
