// SFF writer: codes page rows with the modified Huffman code and assembles pages and
// the document in a ByteBuffer. A row is first reduced to a bit mask of its black
// pixels, sixteen pixels at a time; runs are then found a 64-bit word at a time.
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "fax/sff.h"

namespace {

constexpr int RowBufferBytes = SFFRowPixels;  // a coded row needs at most 972 + 3 spare
constexpr uint32_t SFFFirstPageOffset = 60;
constexpr uint8_t SFFWhiteLinesRecord = 216;  // 217..253: 1..37 white lines
constexpr int SFFMaxWhiteLines = 37;

inline void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  PutLE16(p, v);
  PutLE16(p + 2, v >> 16);
}

constexpr int MaskWords = SFFRowPixels / 64;  // 27 words of 64 pixels

// Sets bit x of mask (word x / 64, bit x % 64) for each black pixel x below n; the
// other bits up to 1728 are 0. Black means the three colour bytes are all 0. The row
// at ahead (null: none) is fetched into the cache meanwhile: rows are stored bottom-up,
// so the next row of the image lies before this one in memory, where the processor
// does not look ahead by itself.
void BlackMask(const uint32_t* px, int n, uint64_t* mask, const uint32_t* ahead) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i zero = _mm_setzero_si128();
  memset(mask, 0, MaskWords * sizeof(uint64_t));
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    if (ahead) _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
    const __m128i* p = reinterpret_cast<const __m128i*>(px + x);
    __m128i a = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p), colour), zero);
    __m128i b = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + 1), colour), zero);
    __m128i c = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + 2), colour), zero);
    __m128i d = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + 3), colour), zero);
    __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    uint64_t bits = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
    mask[x >> 6] |= bits << (x & 63);
  }
  for (; x < n; ++x)
    if ((px[x] & 0xFFFFFFu) == 0) mask[x >> 6] |= uint64_t(1) << (x & 63);
}

// The first pixel at or after x whose mask bit is `want` (1 black, 0 white); 1728 when
// there is none.
inline int NextPixel(const uint64_t* mask, int x, int want) {
  const uint64_t flip = want ? 0 : ~uint64_t(0);
  int word = x >> 6;
  uint64_t w = (mask[word] ^ flip) & (~uint64_t(0) << (x & 63));
  while (w == 0) {
    if (++word == MaskWords) return SFFRowPixels;
    w = mask[word] ^ flip;
  }
  return word * 64 + __builtin_ctzll(w);
}

// Collects code bits (first bit in bit 0) and writes them out four whole bytes at a
// time; Finish writes the last partial word, so exactly (bits + 7) / 8 bytes are set.
struct BitWriter {
  uint8_t* out;
  uint64_t acc = 0;
  int count = 0;  // bits held in acc
  int written = 0;

  void Put(const SFFCode& code) {
    acc |= static_cast<uint64_t>(code.code) << count;
    count += code.length;
    if (count >= 32) {
      const uint32_t word = static_cast<uint32_t>(acc);
      memcpy(out, &word, 4);
      out += 4;
      written += 32;
      acc >>= 32;
      count -= 32;
    }
  }
  // One run of up to 1728 pixels: a make-up code when 64 or more, then the terminating one.
  void Run(const SFFCode* table, int run) {
    if (run >= 64) {
      Put(table[63 + run / 64]);
      run &= 63;
    }
    Put(table[run]);
  }
  // Writes the rest; returns the byte count.
  int Finish() {
    for (int i = 0; i < count; i += 8) *out++ = static_cast<uint8_t>(acc >> i);
    return (written + count + 7) / 8;
  }
};

// Codes one row of count pixels into buf (at least RowBufferBytes); returns the byte
// count, 0 for an all-white row. Everything beyond the page width is white, so wider
// pages are cut at 1728. ahead: the row coded next, or null.
int EncodeRow(const uint32_t* px, int count, uint8_t* buf, const uint32_t* ahead) {
  uint64_t mask[MaskWords];
  BlackMask(px, px ? std::clamp(count, 0, SFFRowPixels) : 0, mask, ahead);
  int x = NextPixel(mask, 0, 1);
  if (x == SFFRowPixels) return 0;
  BitWriter bits{buf};
  bits.Run(SFFCodeTable[0], x);
  for (int colour = 1;; colour ^= 1) {
    int end = NextPixel(mask, x, colour ^ 1);
    bits.Run(SFFCodeTable[colour], end - x);
    if (end == SFFRowPixels) break;
    x = end;
  }
  return bits.Finish();
}

// Appends one page (or, for null, the end-of-document header) with both page offsets 0.
int AppendPage(ByteBuffer* doc, const Bmp* page) {
  uint8_t header[18] = {254, 16, 1, 0, 0, 0};
  PutLE16(header + 6, SFFRowPixels);
  if (!page) {
    header[1] = 0;
    return ByteBufferAppend(doc, header, sizeof header);
  }
  PutLE16(header + 8, static_cast<uint32_t>(page->height));
  if (!ByteBufferAppend(doc, header, sizeof header)) return 0;

  uint8_t buf[RowBufferBytes + 3] = {};
  int pending = 0;
  for (int y = 0; y < page->height; ++y) {
    int n = EncodeRow(BmpRow(page, y), page->width, buf + 3, BmpRow(page, y + 1));
    if (n == 0) {
      if (++pending == SFFMaxWhiteLines) {
        uint8_t record = SFFWhiteLinesRecord + SFFMaxWhiteLines;
        if (!ByteBufferAppend(doc, &record, 1)) return 0;
        pending = 0;
      }
      continue;
    }
    if (pending) {
      uint8_t record = static_cast<uint8_t>(SFFWhiteLinesRecord + pending);
      if (!ByteBufferAppend(doc, &record, 1)) return 0;
      pending = 0;
    }
    // The record's length form goes in front of the coded bytes.
    uint8_t* start;
    uint32_t total;
    if (n <= 216) {
      start = buf + 2;
      start[0] = static_cast<uint8_t>(n);
      total = n + 1;
    } else {
      start = buf;
      start[0] = 0;
      PutLE16(start + 1, static_cast<uint32_t>(n));
      total = n + 3;
    }
    if (!ByteBufferAppend(doc, start, total)) return 0;
  }
  return 1;  // white lines still pending at the end are not written
}

}  // namespace

int SFFPutRun(uint8_t* row, int bit, int colour, int run) {
  const SFFCode* table = SFFCodeTable[colour ? 1 : 0];
  if (run < 0) return bit;
  for (;;) {
    // The last of entries 0..91 whose run is not above the rest.
    int index = run < 64 ? run : 63 + std::min(run / 64, 28);
    const SFFCode& code = table[index];
    uint8_t* at = row + (bit >> 3);
    uint32_t word;
    memcpy(&word, at, 4);
    word |= static_cast<uint32_t>(code.code) << (bit & 7);
    memcpy(at, &word, 4);
    bit += code.length;
    run -= code.run;
    if (code.run < 64) return bit;
  }
}

int SFFEncodeRow(const uint32_t* pixels, int count, uint8_t* out, int outSize) {
  uint8_t buf[RowBufferBytes] = {};
  int n = EncodeRow(pixels, count, buf, nullptr);
  if (!out || outSize < n) return -1;
  memset(out, 0, static_cast<size_t>(outSize));
  memcpy(out, buf, static_cast<size_t>(n));
  return n;
}

uint8_t* SFFEncodePage(const Bmp* page, uint32_t* size) {
  ByteBuffer doc;
  ByteBufferInit(&doc);
  if (!AppendPage(&doc, page)) {
    ByteBufferFree(&doc);
    return nullptr;
  }
  if (size) *size = doc.size;
  return doc.data;
}

uint8_t* SFFWrite(const Bmp* pages, int count, uint32_t* size) {
  if (!pages) return nullptr;
  ByteBuffer doc;
  ByteBufferInit(&doc);
  uint8_t header[20] = {'S', 'f', 'f', 'f', 1};
  PutLE16(header + 8, static_cast<uint32_t>(count));
  PutLE16(header + 10, SFFFirstPageOffset);
  int ok = ByteBufferAppend(&doc, header, sizeof header) && ByteBufferAppend(&doc, SFFCreatorText, 40);
  int64_t previous = -1;
  for (int i = 0; ok && i < count; ++i) {
    uint32_t at = doc.size;
    if (previous >= 0) PutLE32(doc.data + previous + 14, at);
    ok = AppendPage(&doc, &pages[i]);
    if (ok && previous < 0) PutLE32(doc.data + at + 10, 1);
    previous = at;
  }
  if (ok) {
    if (previous >= 0) PutLE32(doc.data + previous + 14, doc.size);
    uint32_t at = doc.size;
    ok = AppendPage(&doc, nullptr);
    if (ok) PutLE32(doc.data + at + 14, 1);
  }
  if (!ok) {
    ByteBufferFree(&doc);
    return nullptr;
  }
  if (size) *size = doc.size;
  return doc.data;
}

int SFFWriteFile(const char* path, const Bmp* pages, int count) {
  if (!path || !pages || count <= 0) return 0;
  uint32_t size = 0;
  uint8_t* doc = SFFWrite(pages, count, &size);
  if (!doc || size == 0) {
    free(doc);
    return 0;
  }
  FILE* f = fopen(path, "wb");
  if (!f) {
    free(doc);
    return 0;
  }
  size_t written = fwrite(doc, 1, size, f);
  int closed = fclose(f) == 0;
  free(doc);
  return written == size && closed ? 1 : 0;
}
