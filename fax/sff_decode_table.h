// The decode tables of the SFF reader (private to the codec): built once by
// SFFBuildDecodeTable before the first lookup, then only read.
#pragma once
#include <stdint.h>

constexpr int SFFDecodeBits = 13;  // the longest code; an unknown code ends its line here
constexpr uint32_t SFFDecodeIndexes = 1u << SFFDecodeBits;

struct SFFDecodeEntry {
  uint16_t run;
  uint16_t code;
  uint16_t length;  // 0: no code has these bits
};
// White entries first: colour * 8192 + code bits holds the code with those bits.
extern SFFDecodeEntry SFFDecodeTable[2 * SFFDecodeIndexes];

// [colour][next 13 bits, first bit in bit 0]: the one code the window begins with, packed
// as its run in the low 12 bits and its length in the high 4 (0: no code begins there).
extern uint16_t SFFWindowTable[2][SFFDecodeIndexes];
constexpr int SFFWindowRun(uint16_t entry) { return entry & 0xFFF; }
constexpr int SFFWindowLength(uint16_t entry) { return entry >> 12; }
