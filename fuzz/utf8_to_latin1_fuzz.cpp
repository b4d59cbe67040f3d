// fuzz-libs: orva_common
// UTF-8 decoding in place on arbitrary bytes: the result is never longer than the
// input and nothing is written behind the input's terminator.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "common/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kGuard = 16;
  constexpr uint8_t kGuardByte = 0xA5;
  // The text, its terminator, then guard bytes that must stay as they are.
  std::vector<uint8_t> buf(size + 1 + kGuard, kGuardByte);
  if (size) memcpy(buf.data(), data, size);
  buf[size] = 0;
  char* text = reinterpret_cast<char*>(buf.data());
  size_t before = strlen(text);
  StrUtf8ToLatin1(text);
  if (strlen(text) > before) abort();
  for (size_t i = size + 1; i < buf.size(); ++i)
    if (buf[i] != kGuardByte) abort();
  return 0;
}
