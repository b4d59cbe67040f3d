// ASCII case folding shared by the string routines that ignore case. Only A-Z fold;
// bytes from 0x80 compare exactly, whatever the locale.
#pragma once
#include <stddef.h>

inline char StrFoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// 1 when the n bytes at a and b are equal ignoring ASCII case.
inline int StrEqualNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (StrFoldAscii(a[i]) != StrFoldAscii(b[i])) return 0;
  return 1;
}
