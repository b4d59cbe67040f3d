// Bounded copy and append: the strlcpy/strlcat contracts that every fixed text field
// of the system is filled through, for 8-bit and 16-bit texts, plus the single-byte
// appends and the counted copy that fills a packed list of texts.
#include "common/strings.h"

#include <string.h>

namespace {

template <typename C>
size_t TextLength(const C* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <typename C>
size_t BoundedCopy(C* dest, const C* src, size_t size) {
  size_t len = TextLength(src);
  if (size == 0) return len;
  size_t n = len < size - 1 ? len : size - 1;
  memmove(dest, src, n * sizeof(C));
  dest[n] = 0;
  return len;
}

template <typename C>
size_t BoundedCat(C* dest, const C* src, size_t size) {
  size_t d = 0;
  while (d < size && dest[d]) ++d;
  size_t len = TextLength(src);
  if (d == size) return size + len;
  size_t room = size - d - 1;
  size_t n = len < room ? len : room;
  memmove(dest + d, src, n * sizeof(C));
  dest[d + n] = 0;
  return d + len;
}

}  // namespace

size_t StrLCopy(char* dest, const char* src, size_t size) { return BoundedCopy(dest, src, size); }

size_t StrLCopyWide(char16_t* dest, const char16_t* src, size_t size) { return BoundedCopy(dest, src, size); }

size_t StrLCat(char* dest, const char* src, size_t size) { return BoundedCat(dest, src, size); }

size_t StrLCatWide(char16_t* dest, const char16_t* src, size_t size) { return BoundedCat(dest, src, size); }

char* StrAppend(char* dest, size_t size, const char* src) {
  StrLCat(dest, src, size);
  return dest;
}

char* StrAppendChar(char* text, char ch) {
  size_t n = strlen(text);
  text[n] = ch;
  text[n + 1] = 0;
  return text + n;
}

void StrAppendCharBounded(char* text, size_t size, char ch) {
  if (size < 2) return;
  size_t n = strnlen(text, size - 1);
  if (n > size - 2) return;
  text[n] = ch;
  text[n + 1] = 0;
}

char* StrCopyCounted(char* dest, size_t* remaining, const char* src) {
  if (!dest || !remaining) return nullptr;
  if (!src) src = "";
  while (*remaining > 0) {
    char c = *src++;
    *dest++ = c;
    --*remaining;
    if (c == 0) break;
  }
  return dest;
}
