// Rows of pixels to black-pixel masks and back, and the run ends of a mask, for the SFF
// codec: a plain form and a wide form that is taken when the processor and the system
// support 512-bit vectors (with the byte and word instructions and the compress of words).
#include "fax/sff_row_bits.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <atomic>

#include "fax/bmp.h"

namespace {

// The black pixels among the 16 from px as bits 0..15.
inline uint64_t BlackBits16(const uint32_t* px) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i zero = _mm_setzero_si128();
  const __m128i* p = reinterpret_cast<const __m128i*>(px);
  __m128i a = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p), colour), zero);
  __m128i b = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + 1), colour), zero);
  __m128i c = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + 2), colour), zero);
  __m128i d = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + 3), colour), zero);
  __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
  return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
}

// Whether the 64 pixels from px are all white (most of a page): one test for them, the
// loads ANDed in four independent chains rather than one.
inline bool AllWhite64(const uint32_t* px) {
  const __m128i* p = reinterpret_cast<const __m128i*>(px);
  __m128i a = _mm_and_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
  __m128i b = _mm_and_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3));
  __m128i c = _mm_and_si128(_mm_loadu_si128(p + 4), _mm_loadu_si128(p + 5));
  __m128i d = _mm_and_si128(_mm_loadu_si128(p + 6), _mm_loadu_si128(p + 7));
  a = _mm_and_si128(a, _mm_and_si128(_mm_loadu_si128(p + 8), _mm_loadu_si128(p + 9)));
  b = _mm_and_si128(b, _mm_and_si128(_mm_loadu_si128(p + 10), _mm_loadu_si128(p + 11)));
  c = _mm_and_si128(c, _mm_and_si128(_mm_loadu_si128(p + 12), _mm_loadu_si128(p + 13)));
  d = _mm_and_si128(d, _mm_and_si128(_mm_loadu_si128(p + 14), _mm_loadu_si128(p + 15)));
  const __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_set1_epi32(-1))) == 0xFFFF;
}

// The row's pixels counted from the 64-byte line its first pixel lies in: lane x + lane
// of that line is pixel x (lane: 0..15), so that whole lines of the row are whole
// 16-pixel groups of lanes.
inline size_t FirstLane(const uint32_t* row) { return (reinterpret_cast<uintptr_t>(row) >> 2) & 15; }

// The mask moved up by lane bits, for the lanes from the row's first line: words
// 0..SFFLineMaskWords of lanes (one more than mask).
inline void MaskToLanes(const uint64_t* mask, size_t lane, uint64_t* lanes) {
  if (lane == 0) {
    for (int w = 0; w < SFFLineMaskWords; ++w) lanes[w] = mask[w];
    lanes[SFFLineMaskWords] = 0;
    return;
  }
  uint64_t below = 0;
  for (int w = 0; w < SFFLineMaskWords; ++w) {
    lanes[w] = mask[w] << lane | below;
    below = mask[w] >> (64 - lane);
  }
  lanes[SFFLineMaskWords] = below;
}

// The first lane of the line that holds row, as a pointer (lanes before the row are not
// written).
inline uint32_t* LineStart(uint32_t* row, size_t lane) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(row) - lane * sizeof(uint32_t));
}

// Eight pixels for each eight bits, first pixel from bit 0.
struct OctetTable {
  alignas(16) uint32_t px[256][8];
};
constexpr OctetTable MakeOctetTable() {
  OctetTable t{};
  for (int bits = 0; bits < 256; ++bits)
    for (int k = 0; k < 8; ++k) t.px[bits][k] = (bits >> k & 1) ? BmpBlack : BmpWhite;
  return t;
}
constexpr OctetTable kOctets = MakeOctetTable();

// The form this processor runs, picked on the first call and kept in *slot. Every
// caller picks the same, so threads that meet on the first call store the same form;
// the slot is constant-initialized, so a reader runs no guard code of the C++ runtime.
template <class Fn>
Fn Chosen(std::atomic<Fn>* slot, Fn plain, Fn wide) {
  Fn fn = slot->load(std::memory_order_relaxed);
  if (!fn) {
    fn = SFFWideRowBitsRun() ? wide : plain;
    slot->store(fn, std::memory_order_relaxed);
  }
  return fn;
}

}  // namespace

// Each word is built in a register from four steps of sixteen pixels; a word of white
// pixels is known from one test.
void SFFBlackMaskPlain(const uint32_t* px, int n, uint64_t* mask) {
  int x = 0, w = 0;
  for (; x + 64 <= n; x += 64, ++w) {
    if (AllWhite64(px + x)) {
      mask[w] = 0;
      continue;
    }
    mask[w] = BlackBits16(px + x) | BlackBits16(px + x + 16) << 16 | BlackBits16(px + x + 32) << 32 |
              BlackBits16(px + x + 48) << 48;
  }
  for (int k = w; k < SFFMaskWords; ++k) mask[k] = 0;
  for (; x + 16 <= n; x += 16) mask[x >> 6] |= BlackBits16(px + x) << (x & 63);
  for (; x < n; ++x)
    if ((px[x] & 0xFFFFFFu) == 0) mask[x >> 6] |= uint64_t(1) << (x & 63);
}

// One instruction gives the black bits of sixteen pixels: the lanes whose colour bytes
// ANDed with 0xFFFFFF are 0. The pixels behind the last whole sixteen are loaded under a
// lane mask, so nothing beyond pixel n is read.
__attribute__((target("avx512f"))) void SFFBlackMaskWide(const uint32_t* px, int n, uint64_t* mask) {
  const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
  int x = 0, w = 0;
  for (; x + 64 <= n; x += 64, ++w) {
    const uint64_t a = _mm512_testn_epi32_mask(_mm512_loadu_si512(px + x), colour);
    const uint64_t b = _mm512_testn_epi32_mask(_mm512_loadu_si512(px + x + 16), colour);
    const uint64_t c = _mm512_testn_epi32_mask(_mm512_loadu_si512(px + x + 32), colour);
    const uint64_t d = _mm512_testn_epi32_mask(_mm512_loadu_si512(px + x + 48), colour);
    mask[w] = a | b << 16 | c << 32 | d << 48;
  }
  for (int k = w; k < SFFMaskWords; ++k) mask[k] = 0;
  for (; x < n; x += 16) {
    const __mmask16 lanes = static_cast<__mmask16>(n - x >= 16 ? 0xFFFF : (1u << (n - x)) - 1);
    const uint64_t bits = _mm512_mask_testn_epi32_mask(lanes, _mm512_maskz_loadu_epi32(lanes, px + x), colour);
    mask[x >> 6] |= bits << (x & 63);
  }
}

// Eight lanes a step, from a table of the 256 groups of eight pixels, with 16-byte
// stores that bypass the cache (the lanes count from a 64-byte line, so every group of
// four lanes is 16-byte aligned). A group of four that lies only partly inside the row
// (never, when the row begins on a 16-byte boundary) is stored pixel by pixel.
void SFFPutRowPlain(uint32_t* row, size_t count, const uint64_t* mask) {
  const size_t lane = FirstLane(row), end = lane + count;
  uint64_t lanes[SFFLineMaskWords + 1];
  MaskToLanes(mask, lane, lanes);
  uint32_t* line = LineStart(row, lane);
  auto pixels = [&lanes](size_t l) { return kOctets.px[(lanes[l >> 6] >> (l & 63)) & 255]; };
  auto quad = [line, lane, end](size_t l, const uint32_t* px) {
    if (l >= lane && l + 4 <= end) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(line + l), _mm_load_si128(reinterpret_cast<const __m128i*>(px)));
    } else {
      for (size_t k = 0; k < 4; ++k)
        if (l + k >= lane && l + k < end) line[l + k] = px[k];
    }
  };
  size_t l = lane & ~size_t{3};
  for (; l < end && (l < lane || (l & 7) != 0); l += 4) quad(l, pixels(l));
  // Lane l's bit is bit l % 8 of byte l / 8 of the words (x86-64 is little-endian).
  const uint8_t* octets = reinterpret_cast<const uint8_t*>(lanes);
  for (; l + 8 <= end; l += 8) {
    const __m128i* px = reinterpret_cast<const __m128i*>(kOctets.px[octets[l >> 3]]);
    _mm_stream_si128(reinterpret_cast<__m128i*>(line + l), _mm_load_si128(px));
    _mm_stream_si128(reinterpret_cast<__m128i*>(line + l + 4), _mm_load_si128(px + 1));
  }
  for (; l < end; l += 4) quad(l, pixels(l));
}

// Sixteen lanes, one 64-byte line, a step: the mask's sixteen bits pick black or white
// for each; whole lines of the row bypass the cache, the partial ones at either end are
// stored under a lane mask.
__attribute__((target("avx512f"))) void SFFPutRowWide(uint32_t* row, size_t count, const uint64_t* mask) {
  const size_t lane = FirstLane(row), end = lane + count;
  uint64_t lanes[SFFLineMaskWords + 1];
  MaskToLanes(mask, lane, lanes);
  uint32_t* line = LineStart(row, lane);
  const __m512i white = _mm512_set1_epi32(static_cast<int>(BmpWhite));
  const __m512i black = _mm512_set1_epi32(static_cast<int>(BmpBlack));
  for (size_t l = 0; l < end; l += 16) {
    const __m512i px = _mm512_mask_blend_epi32(static_cast<__mmask16>(lanes[l >> 6] >> (l & 63)), white, black);
    if (l >= lane && l + 16 <= end) {
      _mm512_stream_si512(reinterpret_cast<__m512i*>(line + l), px);
    } else {
      const uint32_t upTo = end - l >= 16 ? 0xFFFFu : (1u << (end - l)) - 1;
      const uint32_t inside = upTo & (0xFFFFu << (l < lane ? lane - l : 0));
      _mm512_mask_storeu_epi32(line + l, static_cast<__mmask16>(inside), px);
    }
  }
}

// The set bits of each word of changes, lowest first.
int SFFRunEndsPlain(const uint64_t* mask, uint16_t* ends) {
  int count = 0;
  uint64_t carry = 0;  // the pixel before the word: white before the row
  for (int w = 0; w < SFFMaskWords; ++w) {
    uint64_t changes = mask[w] ^ (mask[w] << 1 | carry);
    carry = mask[w] >> 63;
    while (changes) {
      ends[count++] = static_cast<uint16_t>(w * 64 + __builtin_ctzll(changes));
      changes &= changes - 1;
    }
  }
  return count;
}

// The positions of a word's set bits gathered from a vector of all 32 of each half at
// once (no branch on each bit); the 64-byte stores leave scratch entries behind them.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) int SFFRunEndsWide(const uint64_t* mask,
                                                                                  uint16_t* ends) {
  const __m512i low = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                       12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int count = 0;
  uint64_t carry = 0;
  for (int w = 0; w < SFFMaskWords; ++w) {
    const uint64_t changes = mask[w] ^ (mask[w] << 1 | carry);
    carry = mask[w] >> 63;
    if (!changes) continue;
    const __m512i first = _mm512_add_epi16(low, _mm512_set1_epi16(static_cast<int16_t>(w * 64)));
    const __m512i second = _mm512_add_epi16(first, _mm512_set1_epi16(32));
    _mm512_storeu_si512(ends + count, _mm512_maskz_compress_epi16(static_cast<__mmask32>(changes), first));
    count += __builtin_popcount(static_cast<uint32_t>(changes));
    _mm512_storeu_si512(ends + count, _mm512_maskz_compress_epi16(static_cast<__mmask32>(changes >> 32), second));
    count += __builtin_popcount(static_cast<uint32_t>(changes >> 32));
  }
  return count;
}

bool SFFWideRowBitsRun() {
  // The features are read here too: a first call from a constructor may come before the
  // runtime has read them.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
}

int SFFRunEnds(const uint64_t* mask, uint16_t* ends) {
  static std::atomic<decltype(&SFFRunEndsPlain)> chosen{nullptr};
  return Chosen(&chosen, SFFRunEndsPlain, SFFRunEndsWide)(mask, ends);
}

void SFFBlackMask(const uint32_t* px, int n, uint64_t* mask) {
  static std::atomic<decltype(&SFFBlackMaskPlain)> chosen{nullptr};
  Chosen(&chosen, SFFBlackMaskPlain, SFFBlackMaskWide)(px, n, mask);
}

void SFFPutRow(uint32_t* row, size_t count, const uint64_t* mask) {
  static std::atomic<decltype(&SFFPutRowPlain)> chosen{nullptr};
  Chosen(&chosen, SFFPutRowPlain, SFFPutRowWide)(row, count, mask);
}
