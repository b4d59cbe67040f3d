// The simple '*' wildcard of file masks: one '*' at the start or the end of a
// pattern, used to match names and to rename them ("*.txt" -> "*.bak").
#include <stdlib.h>
#include <string.h>

#include "common/strings.h"
#include "common/strings_fold.h"

namespace {

int MatchWildcard(const char* text, const char* pattern, bool noCase) {
  if (!text || !*text || !pattern || !*pattern) return 0;
  if (pattern[0] == '*') return noCase ? StrEndsWithNoCase(text, pattern + 1) : StrEndsWith(text, pattern + 1);
  size_t p = strlen(pattern);
  if (pattern[p - 1] == '*') {
    if (strnlen(text, p - 1) < p - 1) return 0;
    return noCase ? StrEqualNoCaseN(text, pattern, p - 1) : memcmp(text, pattern, p - 1) == 0;
  }
  if (strlen(text) != p) return 0;
  return noCase ? StrEqualNoCaseN(text, pattern, p) : memcmp(text, pattern, p) == 0;
}

}  // namespace

int StrMatchWildcard(const char* text, const char* pattern) { return MatchWildcard(text, pattern, false); }

int StrMatchWildcardNoCase(const char* text, const char* pattern) { return MatchWildcard(text, pattern, true); }

int StrRenameWildcard(char* name, size_t size, const char* pattern, const char* target) {
  if (!StrMatchWildcardNoCase(name, pattern)) return 0;
  size_t n = strlen(name), p = strlen(pattern);
  // The part of name that the pattern's '*' stands for; empty without a '*'.
  const char* matched = name + n;
  size_t matchedLength = 0;
  if (pattern[0] == '*') {
    matched = name;
    matchedLength = n - (p - 1);
  } else if (pattern[p - 1] == '*') {
    matched = name + p - 1;
    matchedLength = n - (p - 1);
  }
  char* part = StrNDup(matched, matchedLength);
  if (!part) return 0;
  name[0] = 0;
  for (const char* t = target; t && *t; ++t) {
    if (*t == '*')
      StrLCat(name, part, size);
    else
      StrAppendCharBounded(name, size, *t);
  }
  free(part);
  return 1;
}
