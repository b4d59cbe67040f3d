// fuzz-libs: orva_fax
// The TIFF reader on outside bytes, passed through a temporary file as the readers
// take paths. The reader logs every library error; the harness switches its log off so
// that a run does not echo thousands of them.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "common/log.h"
#include "fax/tiff_io.h"
#include "fuzz/fuzz_scratch_file.h"

namespace {

// The runtime folder that holds the log's switch-off lock: private to this process, so
// that switching the log off here silences no other program.
std::string gRuntimeFolder;

void RemoveRuntimeFolder() {
  if (DIR* dir = opendir(gRuntimeFolder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') unlink((gRuntimeFolder + "/" + entry->d_name).c_str());
    closedir(dir);
  }
  rmdir(gRuntimeFolder.c_str());
}

bool SilenceLog() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tiff_reader_fuzz_run_XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  gRuntimeFolder = pattern;
  atexit(RemoveRuntimeFolder);
  setenv("ORVA_RUNTIME_DIR", gRuntimeFolder.c_str(), 1);
  LogSetMode(LogModeOff);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool silent = SilenceLog();
  (void)silent;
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
