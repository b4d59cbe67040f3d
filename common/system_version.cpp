// The version record of a file: the section of common/version_record.h, found in the
// file's ELF section table and read with plain file reads (the file is never loaded).
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/elf_section.h"
#include "common/system.h"
#include "common/version_record.h"
#include "platform/last_error.h"

namespace {

// The old platform's code for "the file has no version resource".
constexpr uint32_t kErrorResourceTypeNotFound = 1813;

int ReadAt(void* context, uint64_t offset, void* dest, size_t length) {
  int fd = *static_cast<int*>(context);
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, static_cast<char*>(dest) + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  return 1;
}

// Reads the file's version record; 0 when it has no whole record.
int ReadVersionRecord(const char* path, VersionRecord* record) {
  if (!path) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  int ok = 0;
  struct stat st;
  uint64_t offset = 0, size = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ElfFindSection(ReadAt, &fd, static_cast<uint64_t>(st.st_size), ORVA_VERSION_SECTION, &offset, &size) &&
      size >= kVersionRecordSize && ReadAt(&fd, offset, record, sizeof *record) &&
      record->signature == kVersionRecordSignature) {
    ok = 1;
  }
  close(fd);
  // A readable file without a record answers like a file without a version resource.
  if (!ok) PlatformSetLastError(kErrorResourceTypeNotFound);
  return ok;
}

}  // namespace

int FileGetVersion(const char* path, uint32_t* fileVersion, uint32_t* productVersion) {
  return FileGetVersionFull(path, fileVersion, nullptr, productVersion, nullptr);
}

int FileGetVersionFull(const char* path, uint32_t* fileHigh, uint32_t* fileLow, uint32_t* productHigh,
                       uint32_t* productLow) {
  VersionRecord record;
  if (!ReadVersionRecord(path, &record)) return 0;
  if (fileHigh) *fileHigh = record.fileVersionHigh;
  if (fileLow) *fileLow = record.fileVersionLow;
  if (productHigh) *productHigh = record.productVersionHigh;
  if (productLow) *productLow = record.productVersionLow;
  return 1;
}
