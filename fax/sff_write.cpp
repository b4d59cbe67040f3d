// SFF writer: codes page rows with the modified Huffman code and assembles pages and
// the document in a ByteBuffer. Runs are found four pixels at a time.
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

// Index of the first pixel at or after x (below n) whose colour differs from `black`;
// n when there is none. Black means the three colour bytes are all 0.
inline int RunEnd(const uint32_t* px, int x, int n, int black) {
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i zero = _mm_setzero_si128();
  const int want = black ? 0xF : 0;  // movemask of "pixel is black" for a same-colour group
  while (x + 4 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
    int isBlack = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, mask), zero)));
    int differs = isBlack ^ want;
    if (differs) return x + __builtin_ctz(static_cast<unsigned>(differs));
    x += 4;
  }
  while (x < n && (((px[x] & 0xFFFFFFu) == 0) == (black != 0))) ++x;
  return x;
}

// Codes one row of count pixels into buf (at least RowBufferBytes, cleared); returns
// the byte count, 0 for an all-white row.
int EncodeRow(const uint32_t* px, int count, uint8_t* buf) {
  int n = px ? std::clamp(count, 0, SFFRowPixels) : 0;
  int x = 0, colour = 0, bit = 0;
  for (;;) {
    int start = x;
    x = RunEnd(px, x, n, colour);
    if (colour == 0 && x >= n) x = SFFRowPixels;  // everything beyond the page is white
    if (x >= SFFRowPixels) {
      if (colour == 0 && start == 0) return 0;
      bit = SFFPutRun(buf, bit, colour, x - start);
      break;
    }
    bit = SFFPutRun(buf, bit, colour, x - start);
    colour ^= 1;
  }
  return (bit + 7) / 8;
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

  uint8_t buf[RowBufferBytes + 3];
  int pending = 0;
  for (int y = 0; y < page->height; ++y) {
    memset(buf, 0, sizeof buf);
    int n = EncodeRow(BmpRow(page, y), page->width, buf + 3);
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
  int n = EncodeRow(pixels, count, buf);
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
