// fuzz-libs: orva_common
// Bounded copy and append of arbitrary text into small buffers.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "common/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  char buf[16];
  size_t cap = size % sizeof buf;
  StrLCopy(buf, text.c_str(), cap);
  if (cap) StrLCat(buf, text.c_str(), cap);
  return 0;
}
