// G.711 A-law and mu-law on a 16-bit linear scale (the classic public-domain routines),
// the bit-mirrored A-law variant, and the process-wide coding tables built from them.
#include <mutex>

#include "dialog/framework/audio/audio_internal.h"

namespace {

// Segment of a non-negative value: the number of bits above the first `base` bits,
// limited to 7 (0 below 1 << base).
int SegmentOf(int value, int base) {
  int segment = 0;
  for (int bound = 1 << base; segment < 8 && value >= bound; bound <<= 1) ++segment;
  return segment;
}

G711Tables gTables;
std::once_flag gTablesOnce;

void BuildTables() {
  for (int c = 0; c < 256; ++c) {
    gTables.alawDecode[c] = G711AlawToLinear(static_cast<uint8_t>(c));
    gTables.mulawDecode[c] = G711MulawToLinear(static_cast<uint8_t>(c));
    gTables.alawReversedDecode[ReverseBits8(static_cast<uint8_t>(c))] = gTables.alawDecode[c];
  }
  for (int u = 0; u < 65536; ++u) {
    int16_t sample = static_cast<int16_t>(static_cast<uint16_t>(u));
    gTables.alawEncode[u] = G711LinearToAlaw(sample);
    gTables.mulawEncode[u] = G711LinearToMulaw(sample);
    gTables.alawReversedEncode[u] = ReverseBits8(gTables.alawEncode[u]);
  }
}

}  // namespace

uint8_t G711LinearToAlaw(int16_t sample) {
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

int16_t G711AlawToLinear(uint8_t code) {
  int x = code ^ 0x55;
  int mantissa = x & 0xF;
  int segment = (x >> 4) & 7;
  int t = segment == 0 ? mantissa * 16 + 8 : (mantissa * 16 + 0x108) << (segment - 1);
  return static_cast<int16_t>((x & 0x80) ? t : -t);
}

uint8_t G711LinearToMulaw(int16_t sample) {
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

int16_t G711MulawToLinear(uint8_t code) {
  int u = ~code & 0xFF;
  int t = ((u & 0xF) * 8 + 132) << ((u >> 4) & 7);
  return static_cast<int16_t>((code & 0x80) ? t - 132 : 132 - t);
}

uint8_t ReverseBits8(uint8_t value) {
  unsigned v = value;
  v = ((v & 0xF0) >> 4) | ((v & 0x0F) << 4);
  v = ((v & 0xCC) >> 2) | ((v & 0x33) << 2);
  v = ((v & 0xAA) >> 1) | ((v & 0x55) << 1);
  return static_cast<uint8_t>(v);
}

const G711Tables& G711GetTables() {
  std::call_once(gTablesOnce, BuildTables);
  return gTables;
}
