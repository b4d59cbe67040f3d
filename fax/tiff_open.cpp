// Per-file message handlers for libtiff: errors logged or dropped, warnings dropped,
// and the allocation cap, all given to the file when it is opened. Files to read are
// opened here as regular files only; files to write come as descriptors.
#include "fax/tiff_open.h"

#include <stdio.h>
#include <unistd.h>

#include "common/log.h"
#include "fax/tiff_io.h"
#include "fax/tiff_read_file.h"
#include "platform/last_error.h"
#include "platform/regular_file.h"

namespace {

int LogTiffError(TIFF*, void*, const char* module, const char* format, va_list args) {
  TIFFLogError(module, format, args);
  return 1;  // handled: the process-wide handlers are not called
}

int DropTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

void TIFFLogError(const char* module, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format ? format : "", args);
  LogPrintf("TIFF error in %s: %s", module ? module : "", text);
}

TIFF* TiffFdOpenWithHandlers(int fd, const char* name, const char* mode, int logErrors) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, logErrors ? LogTiffError : DropTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropTiffMessage, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, TiffMaxSingleAlloc);
  TIFF* tif = TIFFFdOpenExt(fd, name, mode, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

TIFF* TiffClientOpenWithHandlers(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,
                                 TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close,
                                 TIFFSizeProc size, TIFFMapFileProc map, TIFFUnmapFileProc unmap, int logErrors) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, logErrors ? LogTiffError : DropTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropTiffMessage, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, TiffMaxSingleAlloc);
  TIFF* tif = TIFFClientOpenExt(name, mode, handle, read, write, seek, close, size, map, unmap, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

TIFF* TiffOpenWithHandlers(const char* path, const char* mode, int logErrors) {
  // Reading opens the file itself, so that a FIFO or a device at the path is refused
  // at once instead of holding the open.
  int fd = PlatformOpenRegularFile(path, nullptr);
  if (fd < 0) {
    if (logErrors) {
      const uint32_t code = PlatformGetLastError();
      const char* text = PlatformErrorText(code);
      LogPrintf("TIFF error in TIFFOpen: %s: %s", path ? path : "", text ? text : "cannot open");
    }
    return nullptr;
  }
  return TiffReadFileOpen(fd, path, mode, logErrors);
}
