// Whole files: writing (through the replacing writer), renaming to another extension and
// the last-write time. Sizing and reading are in files_read.cpp.
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_replace.h"
#include "common/files.h"
#include "common/strings.h"
#include "platform/last_error.h"
#include "platform/regular_file.h"

int FileWriteAll(const char* path, const void* data, size_t length) {
  // Null data with length 0 passes and leaves an empty file.
  if (!path || (!data && length)) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  return FileReplaceWhole(path, data, length, FileModeShared);
}

int FileRenameExtension(const char* path, const char* extension) {
  if (!path || !extension) return 0;
  // Twice PATH_MAX leaves room to see an overlong result: a path that StrLCopy had to cut is still
  // caught below by its own length.
  char renamed[PATH_MAX * 2];
  StrLCopy(renamed, path, sizeof renamed);
  PathSetExtension(renamed, sizeof renamed, extension);
  if (strlen(path) >= PATH_MAX || strlen(renamed) >= PATH_MAX) {
    PlatformSetLastError(kErrorFilenameExcedRange);
    return 0;
  }
  // rename() silently replaces a file already standing at the new name.
  if (rename(path, renamed) != 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  return 1;
}

Time32 FileGetWriteTime(const char* path) {
  struct stat st;
  int fd = PlatformOpenRegularFile(path, &st);
  if (fd < 0) return 0;
  close(fd);
  // Times before 1970 or beyond 31 bits give 0, just like a file that cannot be opened.
  if (st.st_mtime < 0 || st.st_mtime > INT32_MAX) return 0;
  return static_cast<Time32>(st.st_mtime);
}

Time32 FileTimeToTime32(uint64_t fileTime) {
  // The constant is 1970 in 100-ns units since 1601, so 116444736010000000 gives 1. The
  // subtraction is unsigned, so earlier times wrap instead of going negative.
  return static_cast<Time32>(static_cast<uint32_t>((fileTime - 116444736000000000ull) / 10000000ull));
}
