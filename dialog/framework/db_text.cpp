// Column texts read as integers and compared as flag words.
#include "dialog/framework/db_text.h"

#include <string.h>

#include "common/strings_fold.h"

int32_t DbTextToInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  int negative = 0;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Once value passes 2^31 further digits are skipped, so the 64-bit sum cannot overflow:
    // "99999999999" stops at 9999999999 and is clamped below.
    if (value <= INT64_C(0x80000000)) value = value * 10 + (*p - '0');
  }
  // Negating before the clamp lets "-2147483648" through exactly.
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int DbTextEqualNoCase(const char* text, const char* word) {
  if (!text || !word) return 0;
  size_t n = strlen(word);
  // Equal length is required, so "delete" does not match "del".
  return strlen(text) == n && StrEqualNoCaseN(text, word, n);
}
