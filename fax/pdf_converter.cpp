// The optional PDF-to-TIFF converter: a library beside the program that exports
// `pdf2tiff` (output TIFF path, input PDF path, resolution) -> 0 when written. It is
// looked for only in the program's own folder, never along a search path.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#include "common/strings.h"
#include "common/system.h"
#include "fax/fax_convert.h"

namespace {

typedef int (*PdfToTiffEntry)(const char* tiffPath, const char* pdfPath, int resolution);

// The library's file names, tried in this order, relative to the program's folder.
const char* const kConverterFiles[] = {"tools/pdf2tiff.so", "pdf2tiff.so"};

std::atomic<PdfToTiffEntry> converterEntry{nullptr};
pthread_mutex_t converterLoadMutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

int FaxLoadPdfConverter() {
  if (converterEntry.load()) return 1;
  pthread_mutex_lock(&converterLoadMutex);
  if (!converterEntry.load()) {
    char folder[4096];
    if (ModuleFolder(nullptr, folder, sizeof folder)) {
      for (const char* file : kConverterFiles) {
        char path[4096];
        StrLCopy(path, folder, sizeof path);
        if (StrLCat(path, file, sizeof path) >= sizeof path) continue;
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!library) continue;
        // Only the library that loaded is asked for the entry; it stays loaded.
        converterEntry.store(reinterpret_cast<PdfToTiffEntry>(dlsym(library, "pdf2tiff")));
        break;
      }
    }
  }
  pthread_mutex_unlock(&converterLoadMutex);
  return converterEntry.load() ? 1 : 0;
}

int FaxPdfSupported() { return converterEntry.load() ? 1 : 0; }

int FaxPdfToTiff(const char* tiffPath, const char* pdfPath, int resolution) {
  PdfToTiffEntry entry = converterEntry.load();
  return entry ? entry(tiffPath, pdfPath, resolution) : -1;
}
