// A TIFF file opened for reading through the library's client interface, mapped into
// memory as the library maps a file itself, so that the mapped pages already read can
// be let go while the file stays open (private to the TIFF reader).
#pragma once
#include <tiffio.h>

// Opens the TIFF over fd (name for messages, mode "r" or "rm") with the per-file
// handlers and allocation cap of tiff_open.h; the TIFF owns fd from then on. Null on
// failure, fd then closed.
TIFF* TiffReadFileOpen(int fd, const char* name, const char* mode, int logErrors);
// Lets go of the resident pages of the file's mapping (a long document walked page by
// page would otherwise keep every page read in memory): they are read again from the
// file's cache when touched. Nothing for a file that is not mapped. Only for a TIFF of
// TiffReadFileOpen.
void TiffReadFileReleasePages(TIFF* tif);
