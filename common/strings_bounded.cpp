// Bounded copy and append: the strlcpy/strlcat contracts that every fixed text field
// of the system is filled through.
#include "common/strings.h"

#include <string.h>

size_t StrLCopy(char* dest, const char* src, size_t size) {
  size_t len = strlen(src);
  if (size == 0) return len;
  size_t n = len < size - 1 ? len : size - 1;
  memmove(dest, src, n);
  dest[n] = 0;
  return len;
}

size_t StrLCat(char* dest, const char* src, size_t size) {
  size_t d = strnlen(dest, size);
  size_t len = strlen(src);
  if (d == size) return size + len;
  size_t room = size - d - 1;
  size_t n = len < room ? len : room;
  memmove(dest + d, src, n);
  dest[d + n] = 0;
  return d + len;
}

char* StrAppend(char* dest, size_t size, const char* src) {
  StrLCat(dest, src, size);
  return dest;
}
