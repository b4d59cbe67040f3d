// fuzz-libs: orva_common
// Tokenizing arbitrary text with an arbitrary delimiter set: the first byte picks how
// many of the following bytes are delimiters, the rest is the text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/strlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t delimiterCount = data[0] % 8;
  if (delimiterCount > size - 1) delimiterCount = size - 1;
  // c_str() stops each part at its first zero byte, as a caller's text would.
  std::string delimiters(reinterpret_cast<const char*>(data + 1), delimiterCount);
  std::string text(reinterpret_cast<const char*>(data + 1 + delimiterCount), size - 1 - delimiterCount);
  const char* input = text.c_str();
  bool nullDelimiters = delimiterCount == 0 && (data[0] & 8);

  StrList list;
  int count = SplitTokens(&list, input, nullDelimiters ? nullptr : delimiters.c_str());
  if (count != StrListCount(&list) || StrListOwns(&list) != 1) abort();

  // Tokens are pieces of the input, in order and without overlap.
  size_t inputLength = strlen(input);
  const char* from = input;
  for (int i = 0; i < count; ++i) {
    const char* token = StrListGet(&list, i);
    if (!token) abort();
    size_t length = strlen(token);
    if (length > inputLength) abort();
    const char* at = length ? strstr(from, token) : from;
    if (!at) abort();
    from = at + length;
  }
  if (StrListGet(&list, count) != nullptr) abort();
  StrListFree(&list);
  if (StrListCount(&list) != 0) abort();
  return 0;
}
