// Small file and text helpers: existence of a path, hexadecimal digits.
#include <sys/stat.h>

#include "common/files.h"
#include "platform/last_error.h"

int FileExists(const char* path) {
  if (!path) return 0;
  struct stat st;
  if (stat(path, &st) != 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  return 1;
}

int HexDigitValue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}
