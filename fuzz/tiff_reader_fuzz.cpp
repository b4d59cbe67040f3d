// fuzz-libs: orva_fax
// The TIFF reader on outside bytes, passed through a temporary file as the readers
// take paths.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "fax/tiff_io.h"

namespace {

// The scratch file under $TMPDIR (or /tmp), removed when the run ends.
char path[4096];
void RemoveScratchFile() { unlink(path); }
int OpenScratchFile() {
  const char* tmp = getenv("TMPDIR");
  snprintf(path, sizeof path, "%s/tiff_reader_fuzz_XXXXXX", tmp && *tmp ? tmp : "/tmp");
  int fd = mkstemp(path);
  if (fd >= 0) atexit(RemoveScratchFile);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = OpenScratchFile();
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  Bmp* pages = nullptr;
  int n = TIFFReadEx(&pages, path, 1, 3);
  for (int i = 0; i < n; ++i) BmpFree(&pages[i]);
  free(pages);
  TIFFPageCount(path);
  return 0;
}
