// Widening Latin-1 texts into 16-bit characters and narrowing them back, for the
// interfaces that take wide strings.
#include "common/strings.h"

size_t StrToWide(char16_t* dest, size_t size, const char* src) {
  if (size < 2) return 0;
  if (!src) {
    dest[0] = 0;
    return 0;
  }
  size_t slots = size / 2;
  for (size_t i = 0; i < slots; ++i) {
    dest[i] = static_cast<unsigned char>(src[i]);
    if (!src[i]) return i;
  }
  dest[slots - 1] = 0;
  return slots;
}

size_t StrToNarrow(char* dest, size_t size, const char16_t* src) {
  if (size == 0) return 0;
  if (!src) {
    dest[0] = 0;
    return 0;
  }
  for (size_t i = 0; i < size; ++i) {
    dest[i] = src[i] < 256 ? static_cast<char>(src[i]) : '?';
    if (!src[i]) return i;
  }
  dest[size - 1] = 0;
  return size;
}
