// Per-file message handlers for libtiff: errors logged or dropped, warnings dropped,
// and the allocation cap, all given to the file when it is opened.
#include "fax/tiff_open.h"

#include <stdio.h>

#include "common/log.h"
#include "fax/tiff_io.h"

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

TIFF* TiffOpenWithHandlers(const char* path, const char* mode, int logErrors) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, logErrors ? LogTiffError : DropTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropTiffMessage, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, TiffMaxSingleAlloc);
  TIFF* tif = TIFFOpenExt(path, mode, options);
  TIFFOpenOptionsFree(options);
  return tif;
}
