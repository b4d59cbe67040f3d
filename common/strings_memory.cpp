// Small heap and memory routines: bounded text duplicate, block duplicate, XOR of
// two blocks.
#include <stdlib.h>
#include <string.h>

#include "common/strings.h"

// Copies texts and blocks into malloc memory that the caller must free, and XORs one block into
// another in place.
char* StrNDup(const char* text, size_t n) {
  size_t len = strnlen(text, n);
  char* copy = static_cast<char*>(malloc(len + 1));
  if (!copy) return nullptr;
  memcpy(copy, text, len);
  copy[len] = 0;
  return copy;
}

void* MemDup(const void* block, size_t n) {
  // malloc(0) may return null, which the caller would take for lack of memory.
  void* copy = malloc(n ? n : 1);
  if (!copy) return nullptr;
  if (n) memcpy(copy, block, n);
  return copy;
}

void MemXor(void* dest, const void* src, size_t n) {
  if (!dest || !src) return;
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  for (size_t i = 0; i < n; ++i) d[i] ^= s[i];
}
