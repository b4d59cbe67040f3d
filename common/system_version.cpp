// The version record of a file: the section of common/version_record.h, found in the
// file's ELF section table and read with plain file reads (the file is never loaded).
#include <string.h>
#include <unistd.h>

#include <vector>

#include "common/system.h"
#include "common/version_record.h"
#include "platform/elf_section.h"
#include "platform/last_error.h"

namespace {

// The old platform's code for "the file has no version resource".
constexpr uint32_t kErrorResourceTypeNotFound = 1813;

// Reads the file's version record; 0 when it has no whole record.
int ReadVersionRecord(const char* path, VersionRecord* record) {
  if (!path) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::vector<uint8_t> section;
  if (!PlatformReadElfSection(path, ORVA_VERSION_SECTION, section)) {
    // A file that cannot be opened keeps its own error; a readable one without the
    // section answers like a file without a version resource.
    if (PlatformSetLastErrorFromErrno() == kErrorSuccess || access(path, R_OK) == 0)
      PlatformSetLastError(kErrorResourceTypeNotFound);
    return 0;
  }
  if (section.size() < kVersionRecordSize) {
    PlatformSetLastError(kErrorResourceTypeNotFound);
    return 0;
  }
  memcpy(record, section.data(), sizeof *record);
  if (record->signature != kVersionRecordSignature) {
    PlatformSetLastError(kErrorResourceTypeNotFound);
    return 0;
  }
  return 1;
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
