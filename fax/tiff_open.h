// Opening TIFF files with per-file message handlers and the library's allocation cap
// (private to the TIFF reader and writer).
#pragma once
#include <tiffio.h>

// Largest single allocation the library may make for one file: a whole page of
// 32-bit pixels of a large scan in one strip fits; a forged strip size does not.
constexpr tmsize_t TiffMaxSingleAlloc = tmsize_t{256} << 20;

// Opens path for reading (mode "r" or "rm"; a FIFO, folder or device is refused at
// once) through the procedures of tiff_read_file.h; with logErrors the library's errors
// go to TIFFLogError, else they are dropped. Warnings are always dropped. Null when the
// file cannot be opened.
TIFF* TiffOpenWithHandlers(const char* path, const char* mode, int logErrors);
// The same over an open descriptor (name for messages), which the TIFF then owns;
// on failure the caller still owns it.
TIFF* TiffFdOpenWithHandlers(int fd, const char* name, const char* mode, int logErrors);
// The same over caller-supplied file procedures (libtiff's client interface, e.g. a
// file in memory); errors logged with logErrors, else dropped. Null when the file
// cannot be opened (the close procedure is then not called).
TIFF* TiffClientOpenWithHandlers(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,
                                 TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close,
                                 TIFFSizeProc size, TIFFMapFileProc map, TIFFUnmapFileProc unmap,
                                 int logErrors = 0);
