// Group 4 coding of black-and-white rows: the change places of each row come from 64
// pixels at a time, the modes (pass, vertical, horizontal) are chosen as the standard
// prescribes, and the run codes are the modified Huffman codes of the SFF tables, whose
// bits are already stored first bit lowest.
#include "fax/g4_encode.h"

#include <string.h>

#include <algorithm>

#include "fax/sff.h"

namespace {

struct Code {
  uint32_t bits, length;
};

// A code written as its bits in transmission order, the first bit in bit 0.
constexpr Code C(const char* bits) {
  uint32_t code = 0, length = 0;
  for (; bits[length]; ++length)
    if (bits[length] == '1') code |= 1u << length;
  return Code{code, length};
}

constexpr Code kPass = C("0001");
constexpr Code kHorizontal = C("001");
// Vertical modes by b1 - a1 + 3: a1 three to the right of b1 .. three to the left.
constexpr Code kVertical[7] = {C("0000011"), C("000011"), C("011"), C("1"), C("010"), C("000010"), C("0000010")};
constexpr Code kEndOfLine = C("000000000001");
// Entries behind a row's change places, all at the width: room for b1 and b2 past
// the last change.
constexpr size_t kPadding = 3;

void Put(G4Strip* s, uint32_t bits, uint32_t length) {
  s->pending |= static_cast<uint64_t>(bits) << s->pendingBits;
  s->pendingBits += static_cast<int>(length);
  if (s->pendingBits >= 32) {
    const uint8_t out[4] = {static_cast<uint8_t>(s->pending), static_cast<uint8_t>(s->pending >> 8),
                            static_cast<uint8_t>(s->pending >> 16), static_cast<uint8_t>(s->pending >> 24)};
    s->bytes.insert(s->bytes.end(), out, out + 4);
    s->pending >>= 32;
    s->pendingBits -= 32;
  }
}

void Put(G4Strip* s, Code c) { Put(s, c.bits, c.length); }

// A run of one colour: make-up codes of 2560 while 2624 or more are left, one make-up
// code for the rest's whole 64s, then the terminating code.
void PutRun(G4Strip* s, uint32_t run, bool black) {
  const SFFCode* table = SFFCodeTable[black ? 1 : 0];
  while (run >= 2624) {
    Put(s, table[63 + 2560 / 64].code, table[63 + 2560 / 64].length);
    run -= 2560;
  }
  if (run >= 64) {
    Put(s, table[63 + run / 64].code, table[63 + run / 64].length);
    run %= 64;
  }
  Put(s, table[run].code, table[run].length);
}

// The places where the row's colour changes (white before the first pixel), rising,
// then kPadding entries of the width.
void FindChanges(const uint8_t* row, uint32_t width, uint32_t* changes) {
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  size_t n = 0;
  uint64_t before = 0;  // the pixel before the 64 as the top bit: 1 = black
  for (uint32_t base = 0; base < width; base += 64) {
    const size_t at = base / 8;
    uint64_t word = 0;
    if (at + 8 <= rowBytes) {
      memcpy(&word, row + at, 8);
      word = __builtin_bswap64(word);
    } else {
      for (size_t i = at; i < rowBytes; ++i) word |= static_cast<uint64_t>(row[i]) << (56 - 8 * (i - at));
    }
    const uint64_t black = ~word;  // pixel base + k in bit 63 - k
    uint64_t change = black ^ (black >> 1 | before);
    const uint32_t valid = std::min<uint32_t>(64, width - base);
    if (valid < 64) change &= ~(~uint64_t{0} >> valid);
    before = black << 63;
    while (change) {
      const int k = __builtin_clzll(change);
      changes[n++] = base + static_cast<uint32_t>(k);
      change &= ~(uint64_t{1} << (63 - k));
    }
  }
  for (size_t i = 0; i < kPadding; ++i) changes[n + i] = width;
}

// Codes the row whose changes are cur against the row above's, ref.
void CodeRow(G4Strip* s, const uint32_t* cur, const uint32_t* ref) {
  const int64_t width = s->width;
  int64_t a0 = -1;      // before the first pixel
  bool black = false;   // a0's colour
  size_t ia = 0, jb = 0;
  for (;;) {
    while (cur[ia] <= a0) ++ia;
    while (ref[jb] <= a0) ++jb;
    // b1 changes to the colour opposite a0's: to black at even places in the list.
    const size_t kb = jb + ((jb & 1) != (black ? 1u : 0u));
    const int64_t a1 = cur[ia], b1 = ref[kb], b2 = ref[kb + 1];
    if (b2 < a1) {
      Put(s, kPass);
      a0 = b2;
    } else if (b1 - a1 >= -3 && b1 - a1 <= 3) {
      Put(s, kVertical[b1 - a1 + 3]);
      a0 = a1;
      black = !black;
    } else {
      const int64_t a2 = cur[ia + 1];
      Put(s, kHorizontal);
      PutRun(s, static_cast<uint32_t>(a1 - std::max<int64_t>(a0, 0)), black);
      PutRun(s, static_cast<uint32_t>(a2 - a1), !black);
      a0 = a2;
    }
    if (a0 >= width) break;
  }
}

}  // namespace

int G4StripBegin(G4Strip* strip, int width) {
  *strip = G4Strip{};
  if (width < 1) return 0;
  strip->width = width;
  try {
    for (std::vector<uint32_t>& c : strip->changes) c.assign(static_cast<size_t>(width) + 1 + kPadding, 0);
    strip->bytes.reserve(static_cast<size_t>(width));
  } catch (...) {
    *strip = G4Strip{};
    return 0;
  }
  // The row above the first is white: no change before the width.
  std::fill(strip->changes[1].begin(), strip->changes[1].end(), static_cast<uint32_t>(width));
  return 1;
}

int G4StripAddRow(G4Strip* strip, const uint8_t* row) {
  uint32_t* cur = strip->changes[strip->current].data();
  const uint32_t* ref = strip->changes[1 - strip->current].data();
  FindChanges(row, static_cast<uint32_t>(strip->width), cur);
  try {
    CodeRow(strip, cur, ref);
  } catch (...) {
    return 0;
  }
  strip->current = 1 - strip->current;
  return 1;
}

int G4StripEnd(G4Strip* strip, std::vector<uint8_t>* out) {
  try {
    Put(strip, kEndOfLine);
    Put(strip, kEndOfLine);
    for (; strip->pendingBits > 0; strip->pendingBits -= 8, strip->pending >>= 8)
      strip->bytes.push_back(static_cast<uint8_t>(strip->pending));
    strip->pendingBits = 0;
    *out = std::move(strip->bytes);
  } catch (...) {
    return 0;
  }
  strip->bytes.clear();
  return 1;
}
