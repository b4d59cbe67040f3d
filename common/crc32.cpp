// CRC-32: the 256-entry table is each byte value pushed eight times through the
// reflected shift-and-XOR step, evaluated by the compiler.
#include "common/crc32.h"

#include <array>

namespace {

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> Crc32MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = Crc32MakeTable();

}  // namespace

uint32_t Crc32(uint32_t previous, const void* data, size_t length) {
  if (!data) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t c = previous ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = (c >> 8) ^ kCrc32Table[(c ^ bytes[i]) & 0xFF];
  return c ^ 0xFFFFFFFFu;
}
