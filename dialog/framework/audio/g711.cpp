// G.711 A-law and mu-law on a 16-bit linear scale (the classic public-domain routines),
// the bit-mirrored A-law variant, and the coding tables built from them at compile
// time; the single-sample routines look their answer up in the tables.
#include "dialog/framework/audio/audio_internal.h"

namespace {

// Segment of a non-negative value: the number of bits above the first `base` bits,
// limited to 7 (0 below 1 << base).
constexpr int SegmentOf(int value, int base) {
  int segment = 0;
  for (int bound = 1 << base; segment < 8 && value >= bound; bound <<= 1) ++segment;
  return segment;
}

constexpr uint8_t AlawOf(int16_t sample) {
  int value = sample >> 3;
  int mask = 0xD5;
  if (value < 0) {
    value = ~value;
    mask = 0x55;
  }
  int segment = SegmentOf(value, 5);
  if (segment > 7) return static_cast<uint8_t>(0x7F ^ mask);  // cannot happen for 13-bit values
  int mantissa = segment < 2 ? (value >> 1) & 0xF : (value >> segment) & 0xF;
  return static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
}

constexpr int16_t LinearOfAlaw(uint8_t code) {
  int x = code ^ 0x55;
  int mantissa = x & 0xF;
  int segment = (x >> 4) & 7;
  int t = segment == 0 ? mantissa * 16 + 8 : (mantissa * 16 + 0x108) << (segment - 1);
  return static_cast<int16_t>((x & 0x80) ? t : -t);
}

constexpr uint8_t MulawOf(int16_t sample) {
  int value = sample >> 2;
  int mask = 0xFF;
  if (value < 0) {
    value = -value;
    mask = 0x7F;
  }
  if (value > 8158) value = 8158;
  value += 33;
  int segment = SegmentOf(value, 6);
  int mantissa = (value >> (segment + 1)) & 0xF;
  int code = ((segment << 4) | mantissa) ^ mask;
  if (code <= 0x01) code = 0x02;  // the all-zero code is kept off the line
  return static_cast<uint8_t>(code);
}

constexpr int16_t LinearOfMulaw(uint8_t code) {
  int u = ~code & 0xFF;
  int t = ((u & 0xF) * 8 + 132) << ((u >> 4) & 7);
  return static_cast<int16_t>((code & 0x80) ? t - 132 : 132 - t);
}

constexpr uint8_t MirroredByte(uint8_t value) {
  unsigned v = value;
  v = ((v & 0xF0) >> 4) | ((v & 0x0F) << 4);
  v = ((v & 0xCC) >> 2) | ((v & 0x33) << 2);
  v = ((v & 0xAA) >> 1) | ((v & 0x55) << 1);
  return static_cast<uint8_t>(v);
}

constexpr G711Tables BuildTables() {
  G711Tables t{};
  for (int c = 0; c < 256; ++c) {
    t.alawDecode[c] = LinearOfAlaw(static_cast<uint8_t>(c));
    t.mulawDecode[c] = LinearOfMulaw(static_cast<uint8_t>(c));
    t.alawReversedDecode[MirroredByte(static_cast<uint8_t>(c))] = t.alawDecode[c];
  }
  for (int u = 0; u < 65536; ++u) {
    int16_t sample = static_cast<int16_t>(static_cast<uint16_t>(u));
    t.alawEncode[u] = AlawOf(sample);
    t.mulawEncode[u] = MulawOf(sample);
    t.alawReversedEncode[u] = MirroredByte(t.alawEncode[u]);
  }
  return t;
}

// Built by the compiler: read-only data of the program, nothing to do at run time.
constexpr G711Tables kTables = BuildTables();

}  // namespace

uint8_t G711LinearToAlaw(int16_t sample) { return kTables.alawEncode[static_cast<uint16_t>(sample)]; }
int16_t G711AlawToLinear(uint8_t code) { return kTables.alawDecode[code]; }
uint8_t G711LinearToMulaw(int16_t sample) { return kTables.mulawEncode[static_cast<uint16_t>(sample)]; }
int16_t G711MulawToLinear(uint8_t code) { return kTables.mulawDecode[code]; }
uint8_t ReverseBits8(uint8_t value) { return MirroredByte(value); }

const G711Tables& G711GetTables() { return kTables; }
