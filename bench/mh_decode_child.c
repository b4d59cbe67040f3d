/* A fresh process that reads a multi-page MH TIFF file with libtiff, page by page into a
   reused buffer. Prints the page count and the CRC-32 of all pages' rows (fax_sff_bench
   checks it). */
#include <stdio.h>
#include <stdlib.h>
#include <tiffio.h>
#include <zlib.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TIFF* tif = TIFFOpen(argv[1], "r");
  if (!tif) return 2;
  unsigned char* rows = NULL;
  tmsize_t capacity = 0;
  uLong crc = crc32(0, NULL, 0);
  int read = 0, ok = 1;
  do {
    tmsize_t size = TIFFStripSize(tif);
    if (size > capacity) {
      free(rows);
      rows = malloc((size_t)size);
      capacity = rows ? size : 0;
    }
    ok = rows && TIFFReadEncodedStrip(tif, 0, rows, size) == size;
    if (ok) crc = crc32(crc, rows, (uInt)size);
    ++read;
  } while (ok && TIFFReadDirectory(tif));
  TIFFClose(tif);
  free(rows);
  printf("%d %08lx\n", read, crc);
  return ok ? 0 : 1;
}
