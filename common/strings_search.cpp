// Searching and comparing texts: single bytes, sub-texts with and without ASCII case,
// prefixes and suffixes, a byte pattern inside a block, and the white-space test.
#include <string.h>

#include "common/strings.h"
#include "common/strings_fold.h"

// Finds bytes, sub-texts and patterns as pointers into the caller's own data, null for no match,
// and tests prefixes and suffixes. Caseless tests check the length before StrEqualNoCaseN
// compares. StrFindNoCase needs both pointers non-null.
char* StrFindChar(const char* text, int ch) {
  // strchr would match the terminator for 0; the cast also catches 0x100.
  if (!text || static_cast<char>(ch) == 0) return nullptr;
  return const_cast<char*>(strchr(text, static_cast<char>(ch)));
}

char* StrFindLastChar(const char* text, int ch) {
  if (!text || !*text || static_cast<char>(ch) == 0) return nullptr;
  return const_cast<char*>(strrchr(text, static_cast<char>(ch)));
}

char StrLastChar(const char* text) {
  if (!text || !*text) return 0;
  return text[strlen(text) - 1];
}

char* StrFindNoCase(const char* text, const char* pattern) {
  size_t p = strlen(pattern);
  for (const char* t = text;; ++t) {
    // Ends the scan once fewer than p bytes remain: "bcd" in "abc" stops at "bc".
    if (strnlen(t, p) < p) return nullptr;
    if (StrEqualNoCaseN(t, pattern, p)) return const_cast<char*>(t);
  }
}

int StrStartsWith(const char* text, const char* prefix) {
  // An empty prefix gives 0 here, but StrStartsWithNoCase lets it through to the comparison.
  if (!text || !prefix || !*prefix) return 0;
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

int StrStartsWithNoCase(const char* text, const char* prefix) {
  if (!text || !prefix) return 0;
  size_t p = strlen(prefix);
  return strnlen(text, p) == p && StrEqualNoCaseN(text, prefix, p);
}

int StrEndsWith(const char* text, const char* suffix) {
  if (!text || !suffix) return 0;
  size_t t = strlen(text), s = strlen(suffix);
  // Testing t >= s first keeps the start inside text.
  return t >= s && memcmp(text + t - s, suffix, s) == 0;
}

int StrEndsWithNoCase(const char* text, const char* suffix) {
  if (!text || !suffix) return 0;
  size_t t = strlen(text), s = strlen(suffix);
  return t >= s && StrEqualNoCaseN(text + t - s, suffix, s);
}

const void* MemFind(const void* block, const char* pattern, size_t length) {
  if (!block || !pattern || length == 0 || !*pattern) return nullptr;
  size_t p = strlen(pattern);
  if (length < p) return nullptr;
  const char* b = static_cast<const char*>(block);
  // The block may hold zero bytes; length 5 with a 2-byte pattern tries offsets 0 to 3.
  for (size_t i = 0; i + p <= length; ++i)
    if (memcmp(b + i, pattern, p) == 0) return b + i;
  return nullptr;
}

int CharIsSpace(int ch) { return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' '; }
