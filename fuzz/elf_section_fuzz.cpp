// fuzz-libs: orva_common
// Section look-up over arbitrary bytes taken as an ELF file.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "platform/elf_section.h"

namespace {
struct Bytes {
  const uint8_t* data;
  size_t size;
};

int ReadBytes(void* context, uint64_t offset, void* dest, size_t length) {
  const Bytes* b = static_cast<const Bytes*>(context);
  if (offset > b->size || length > b->size - offset) return 0;
  memcpy(dest, b->data + offset, length);
  return 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Most inputs get a valid identification so that the header and table checks run.
  std::vector<uint8_t> file(data, data + size);
  if (file.size() >= 6 && (file[4] & 7) != 0) {
    memcpy(file.data(), "\x7F" "ELF", 4);
    file[4] = (file[4] & 1) ? 2 : 1;
    file[5] = 1;
  }
  Bytes b{file.data(), file.size()};
  uint64_t offset = 0, length = 0;
  if (ElfFindSection(ReadBytes, &b, size, ".orva.version", &offset, &length)) {
    if (offset > file.size() || length > file.size() - offset) __builtin_trap();
  }
  return 0;
}
