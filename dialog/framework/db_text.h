// Reading database column texts as values: integers the way the C library's atoi reads
// them, and the flag rules of the dialogs' tables.
#pragma once
#include <stdint.h>

// Leading white space, an optional sign, then the decimal digits up to the first other
// byte; 0 when no digit follows. Values beyond the int32 range saturate. NULL gives 0.
int32_t DbTextToInt(const char* text);
// 1 when the text is empty or NULL.
inline int DbTextEmpty(const char* text) { return !text || !*text; }
// 1 when the two texts are equal ignoring ASCII case (NULL equals nothing).
int DbTextEqualNoCase(const char* text, const char* word);
