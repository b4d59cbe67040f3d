// Rewriting texts in place: trimming, collapsing spaces, making a text safe as a
// file name, replacing a path's extension, and Latin-1 lower case.
#include <string.h>

#include "common/strings.h"

namespace {

// 1 when c is one of the bytes of set; the terminator is never in a set.
bool InSet(const char* set, char c) { return c != 0 && set && strchr(set, c) != nullptr; }

}  // namespace

void StrTrimSpace(char* text) {
  if (!text || !*text) return;
  const char* start = text;
  while (*start && CharIsSpace(static_cast<unsigned char>(*start))) ++start;
  size_t n = strlen(start);
  while (n > 0 && CharIsSpace(static_cast<unsigned char>(start[n - 1]))) --n;
  memmove(text, start, n);
  text[n] = 0;
}

void StrTrimChars(char* text, const char* leading, const char* trailing) {
  if (!text) return;
  const char* start = text;
  while (InSet(leading, *start)) ++start;
  size_t n = strlen(start);
  while (n > 0 && InSet(trailing, start[n - 1])) --n;
  memmove(text, start, n);
  text[n] = 0;
}

void StrCollapseSpaces(char* text) {
  if (!text) return;
  StrTrimSpace(text);
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in == ' ' && out > text && out[-1] == ' ') continue;
    *out++ = *in;
  }
  *out = 0;
}

void MakeFileNameSafe(char* text) {
  // Replacement for each byte from 0x20 to 0x7F; every other byte becomes '_'.
  static const char kSafe[97] =
      "_!'-SPU'()Sp.-.s0123456789;;legSaABCDEFGHIJKLMNOPQRSTUVWXYZ_b_v_'abcdefghijklmnopqrstuvwxyz{p}~h";
  if (!text) return;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
    *p = (*p >= 0x20 && *p <= 0x7F) ? static_cast<unsigned char>(kSafe[*p - 0x20]) : '_';
}

void PathSetExtension(char* path, size_t size, const char* extension) {
  if (*path) {
    // Only the last component may hold the extension: a dot in a folder name must not
    // cut the path there.
    char* name = path;
    for (char* p = path; *p; ++p)
      if (*p == '/' || *p == '\\') name = p + 1;
    char* dot = strrchr(name, '.');
    if (dot) *dot = 0;
  }
  if (extension[0] != '.') StrLCat(path, ".", size);
  StrLCat(path, extension, size);
}

char CharToLowerLatin1(char ch) {
  unsigned char b = static_cast<unsigned char>(ch);
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return static_cast<char>(b + 0x20);
  return ch;
}
