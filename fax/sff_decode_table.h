// The decode tables of the SFF reader (private to the codec): constant data made from
// the code tables when the codec is compiled.
#pragma once
#include <stdint.h>

constexpr int SFFDecodeBits = 13;  // the longest code; an unknown code ends its line here
constexpr uint32_t SFFDecodeIndexes = 1u << SFFDecodeBits;

struct SFFDecodeEntry {
  uint16_t run;
  uint16_t code;
  uint16_t length;  // 0: no code has these bits
};
constexpr int SFFPairBits = 12;

struct SFFDecodeTables {
  // White entries first: colour * 8192 + code bits holds the code with those bits.
  SFFDecodeEntry direct[2 * SFFDecodeIndexes];
  // [colour][next 13 bits, first bit in bit 0]: the one code the window begins with,
  // packed as its run in the low 12 bits and its length in the high 4 (0: no code
  // begins there).
  uint16_t window[2][SFFDecodeIndexes];
  // Pairs of a white and a black terminating code in the next 12 bits, the common case
  // of text: [window, first bit in bit 0] holds the white run in bits 0-5, the black
  // run in bits 6-11 and the two codes' length in bits 24-28; 0 where the window does
  // not begin with such a pair. Decoding both in one lookup halves the chain of
  // dependent lookups of a line.
  uint32_t pair[1u << SFFPairBits];
};
extern const SFFDecodeTables SFFTables;

constexpr int SFFWindowRun(uint16_t entry) { return entry & 0xFFF; }
constexpr int SFFWindowLength(uint16_t entry) { return entry >> 12; }

constexpr int SFFPairWhiteRun(uint32_t entry) { return entry & 63; }
constexpr int SFFPairBlackRun(uint32_t entry) { return (entry >> 6) & 63; }
constexpr int SFFPairLength(uint32_t entry) { return static_cast<int>(entry >> 24); }
