// SFF writer: codes page rows with the modified Huffman code and assembles pages and
// the document in a ByteBuffer. A row is first reduced to a bit mask of its black
// pixels, sixteen pixels at a time; runs are then found a 64-bit word at a time.
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "common/file_replace.h"
#include "fax/page_samples.h"
#include "fax/sff.h"
#include "platform/raster_samples.h"

namespace {

constexpr int RowBufferBytes = SFFRowPixels;  // a coded row needs at most 972 + 8 spare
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

// The black pixels among the 16 from px as bits 0..15. Black means the three colour bytes
// are all 0.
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

// Whether the 64 pixels from px are all BmpWhite (most of a page): one test for them,
// the loads ANDed in four independent chains rather than one.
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

// Sets bit x of mask (word x / 64, bit x % 64) for each black pixel x below n; the
// other bits up to 1728 are 0. Each word is built in a register from four steps of
// sixteen pixels. The row at ahead (null: none) is fetched into the cache meanwhile:
// rows are stored bottom-up, so the next row of the image lies before this one in
// memory, where the processor does not look ahead by itself.
void BlackMask(const uint32_t* px, int n, uint64_t* mask, const uint32_t* ahead) {
  int x = 0, w = 0;
  for (; x + 64 <= n; x += 64, ++w) {
    if (ahead) {
      for (int k = 0; k < 64; k += 16) _mm_prefetch(reinterpret_cast<const char*>(ahead + x + k), _MM_HINT_T0);
    }
    if (AllWhite64(px + x)) {
      mask[w] = 0;
      continue;
    }
    mask[w] = BlackBits16(px + x) | BlackBits16(px + x + 16) << 16 | BlackBits16(px + x + 32) << 32 |
              BlackBits16(px + x + 48) << 48;
  }
  for (int k = w; k < MaskWords; ++k) mask[k] = 0;
  for (; x + 16 <= n; x += 16) mask[x >> 6] |= BlackBits16(px + x) << (x & 63);
  for (; x < n; ++x)
    if ((px[x] & 0xFFFFFFu) == 0) mask[x >> 6] |= uint64_t(1) << (x & 63);
}

// The codes of every run length 0..1728 of one colour, the make-up code (for 64 and
// more) and the terminating code joined into one bit string of at most 25 bits, packed
// with its length in the top five bits (14 KB for both colours: it stays in the cache).
using RunCode = uint32_t;
constexpr RunCode MakeRunCode(uint32_t bits, uint32_t length) { return bits | length << 27; }
constexpr uint32_t RunCodeBits(RunCode c) { return c & 0x1FFFFFF; }
constexpr int RunCodeLength(RunCode c) { return static_cast<int>(c >> 27); }
struct RunCodeTable {
  RunCode code[2][SFFRowPixels + 1];
};

const RunCodeTable& RunCodes() {
  static const RunCodeTable table = [] {
    RunCodeTable t{};
    for (int colour = 0; colour < 2; ++colour)
      for (int run = 0; run <= SFFRowPixels; ++run) {
        const SFFCode& end = SFFCodeTable[colour][run & 63];
        RunCode& c = t.code[colour][run];
        if (run < 64) {
          c = MakeRunCode(end.code, end.length);
        } else {
          const SFFCode& makeUp = SFFCodeTable[colour][63 + run / 64];
          c = MakeRunCode(makeUp.code | static_cast<uint32_t>(end.code) << makeUp.length,
                          static_cast<uint32_t>(makeUp.length + end.length));
        }
      }
    return t;
  }();
  return table;
}

// Collects code bits (first bit in bit 0). Each code is followed by an 8-byte store of
// everything held and the whole bytes move out, so no branch depends on the code
// lengths; the bytes behind the end take scratch values (buffers keep 8 spare bytes).
struct BitWriter {
  uint8_t* out;
  uint8_t* start;
  uint64_t acc = 0;
  int count = 0;  // bits held in acc, below 8 between calls

  void Put(RunCode code) {
    acc |= static_cast<uint64_t>(RunCodeBits(code)) << count;
    count += RunCodeLength(code);
    memcpy(out, &acc, 8);
    const int bytes = count >> 3;
    out += bytes;
    acc >>= bytes * 8;  // at most 4 bytes: count stays below 33
    count &= 7;
  }
  // The byte count; the last partial byte is already stored, its high bits 0.
  int Finish() const { return static_cast<int>(out - start) + (count ? 1 : 0); }
};

// Codes the row whose black pixels the mask holds into buf (at least RowBufferBytes: a
// coded row needs at most 972 bytes and the writer's spare 8); returns the byte count,
// 0 for an all-white row. Runs end where a pixel's colour differs from the one before
// it: those places are the set bits of mask ^ (mask << 1), taken a 64-bit word at a
// time.
int EncodeMask(const uint64_t* mask, uint8_t* buf) {
  const RunCodeTable& codes = RunCodes();
  BitWriter bits{buf, buf};
  int last = 0, colour = 0;
  uint64_t carry = 0;  // the pixel before the word: white before the row
  for (int w = 0; w < MaskWords; ++w) {
    uint64_t changes = mask[w] ^ (mask[w] << 1 | carry);
    carry = mask[w] >> 63;
    while (changes) {
      const int at = w * 64 + __builtin_ctzll(changes);
      changes &= changes - 1;
      bits.Put(codes.code[colour][at - last]);
      last = at;
      colour ^= 1;
    }
  }
  if (last == 0 && colour == 0) return 0;  // no change at all: the row is white
  bits.Put(codes.code[colour][SFFRowPixels - last]);
  return bits.Finish();
}

// Codes one row of count pixels into buf as EncodeMask does. Everything beyond the page
// width is white, so wider pages are cut at 1728. ahead: the row coded next, or null.
int EncodeRow(const uint32_t* px, int count, uint8_t* buf, const uint32_t* ahead) {
  uint64_t mask[MaskWords];
  BlackMask(px, px ? std::clamp(count, 0, SFFRowPixels) : 0, mask, ahead);
  return EncodeMask(mask, buf);
}

// The black mask of a row of bits (1 = white, first pixel in the high bit) of count
// pixels, as BlackMask gives it for the row's pixels.
void BitsBlackMask(const uint8_t* bits, int count, uint64_t* mask) {
  uint8_t bytes[MaskWords * 8] = {};
  const int whole = count / 8;
  for (int i = 0; i < whole; ++i) bytes[i] = RasterBitReversed(static_cast<uint8_t>(~bits[i]));
  if (count % 8) {
    const uint8_t keep = static_cast<uint8_t>(0xFF00 >> (count % 8));
    bytes[whole] = RasterBitReversed(static_cast<uint8_t>(~bits[whole] & keep));
  }
  memcpy(mask, bytes, sizeof bytes);  // little-endian: byte i holds pixels 8i..8i+7
}

// Appends the records of a page of height rows; encode(y, buf) codes row y into buf
// and gives its byte count (0 for a white row).
template <class EncodeFn>
int AppendRows(ByteBuffer* doc, int height, EncodeFn&& encode) {
  uint8_t buf[RowBufferBytes + 3] = {};
  int pending = 0;
  for (int y = 0; y < height; ++y) {
    int n = encode(y, buf + 3);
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

// The page header of a page of height rows (or, for height -1, the end-of-document
// header) with both page offsets 0.
int AppendPageHeader(ByteBuffer* doc, int height) {
  uint8_t header[18] = {254, 16, 1, 0, 0, 0};
  PutLE16(header + 6, SFFRowPixels);
  if (height < 0) {
    header[1] = 0;
  } else {
    PutLE16(header + 8, static_cast<uint32_t>(height));
  }
  return ByteBufferAppend(doc, header, sizeof header);
}

// Appends one page (or, for null, the end-of-document header) with both page offsets 0.
// With dither, each row is coded from a dithered copy of its first 1728 pixels (what
// BmpDither of the page would give there); the page itself is not changed.
int AppendPage(ByteBuffer* doc, const Bmp* page, int dither = 0) {
  if (!AppendPageHeader(doc, page ? page->height : -1)) return 0;
  if (!page) return 1;
  uint32_t dithered[SFFRowPixels];
  const int rowPixels = std::min(page->width, SFFRowPixels);
  return AppendRows(doc, page->height, [&](int y, uint8_t* buf) {
    const uint32_t* row = BmpRow(page, y);
    if (dither && row) {
      memcpy(dithered, row, static_cast<size_t>(rowPixels) * sizeof(uint32_t));
      BmpDitherRow(dithered, static_cast<size_t>(rowPixels));
      row = dithered;
    }
    return EncodeRow(row, rowPixels, buf, BmpRow(page, y + 1));
  });
}

// The black mask of a row of count gray bytes, as BlackMask gives it for the row's
// pixels (blue, green and red alike) or, with dither, for those pixels dithered by
// BmpDitherRow: a gray pixel's luma is its byte, white (255) and black (0) keep their
// colour and leave the carried error alone.
void GrayBlackMask(const uint8_t* gray, int count, int dither, uint64_t* mask) {
  for (int k = 0; k < MaskWords; ++k) mask[k] = 0;
  int e = 0;
  for (int x = 0; x < count;) {
    if (x + 8 <= count) {
      uint64_t eight;
      memcpy(&eight, gray + x, 8);
      if (eight == ~uint64_t{0}) {  // white paper
        x += 8;
        continue;
      }
    }
    const int v = gray[x];
    bool black = v == 0;
    if (dither && v != 0 && v != 255) {
      const int t = v + e;
      black = t < 128;
      e = black ? t : t - 255;
    }
    if (black) mask[x >> 6] |= uint64_t{1} << (x & 63);
    ++x;
  }
}

// AppendPage of a fitted black-and-white page.
int AppendFitted(ByteBuffer* doc, const FittedPage* fitted, int dither) {
  FittedRows rows;
  if (!FittedRowsBegin(&rows, fitted) || !AppendPageHeader(doc, fitted->height)) return 0;
  const int rowPixels = std::min(fitted->width, SFFRowPixels);
  const bool gray = fitted->colorClass == BmpClassGray;
  return AppendRows(doc, fitted->height, [&](int y, uint8_t* buf) {
    uint64_t mask[MaskWords];
    // Dithering leaves black and white pixels as they are.
    if (gray)
      GrayBlackMask(FittedRowsRow(&rows, y), rowPixels, dither, mask);
    else
      BitsBlackMask(FittedRowsRow(&rows, y), rowPixels, mask);
    return EncodeMask(mask, buf);
  });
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

int SFFDocumentBegin(SFFDocument* document, int count) {
  ByteBufferInit(&document->buffer);
  document->previous = -1;
  uint8_t header[20] = {'S', 'f', 'f', 'f', 1};
  PutLE16(header + 8, static_cast<uint32_t>(count));
  PutLE16(header + 10, SFFFirstPageOffset);
  document->ok = ByteBufferAppend(&document->buffer, header, sizeof header) &&
                 ByteBufferAppend(&document->buffer, SFFCreatorText, 40);
  return document->ok;
}

int SFFDocumentAddPage(SFFDocument* document, const Bmp* page, int dither) {
  if (!document->ok || !page) return document->ok = 0;
  ByteBuffer* doc = &document->buffer;
  uint32_t at = doc->size;
  if (document->previous >= 0) PutLE32(doc->data + document->previous + 14, at);
  document->ok = AppendPage(doc, page, dither);
  if (document->ok && document->previous < 0) PutLE32(doc->data + at + 10, 1);
  document->previous = at;
  return document->ok;
}

int SFFPageCode(const Bmp* page, int dither, ByteBuffer* coded) {
  ByteBufferInit(coded);
  if (page && AppendPage(coded, page, dither)) return 1;
  ByteBufferFree(coded);
  return 0;
}

int SFFPageCodeFitted(const FittedPage* fitted, int dither, ByteBuffer* coded) {
  ByteBufferInit(coded);
  if (fitted && AppendFitted(coded, fitted, dither)) return 1;
  ByteBufferFree(coded);
  return 0;
}

int SFFDocumentAddCoded(SFFDocument* document, const ByteBuffer* coded) {
  if (!document->ok || !coded->data) return document->ok = 0;
  ByteBuffer* doc = &document->buffer;
  uint32_t at = doc->size;
  if (document->previous >= 0) PutLE32(doc->data + document->previous + 14, at);
  document->ok = ByteBufferAppend(doc, coded->data, coded->size);
  if (document->ok && document->previous < 0) PutLE32(doc->data + at + 10, 1);
  document->previous = at;
  return document->ok;
}

uint8_t* SFFDocumentFinish(SFFDocument* document, uint32_t* size) {
  ByteBuffer* doc = &document->buffer;
  if (document->ok) {
    if (document->previous >= 0) PutLE32(doc->data + document->previous + 14, doc->size);
    uint32_t at = doc->size;
    document->ok = AppendPage(doc, nullptr);
    if (document->ok) PutLE32(doc->data + at + 14, 1);
  }
  if (!document->ok) {
    ByteBufferFree(doc);
    return nullptr;
  }
  if (size) *size = doc->size;
  uint8_t* data = doc->data;
  ByteBufferInit(doc);
  return data;
}

void SFFDocumentAbandon(SFFDocument* document) {
  ByteBufferFree(&document->buffer);
  document->ok = 0;
}

uint8_t* SFFWrite(const Bmp* pages, int count, uint32_t* size) {
  if (!pages) return nullptr;
  SFFDocument document;
  SFFDocumentBegin(&document, count);
  for (int i = 0; i < count; ++i) SFFDocumentAddPage(&document, &pages[i], 0);
  return SFFDocumentFinish(&document, size);
}

int SFFWriteFile(const char* path, const Bmp* pages, int count) {
  if (!path || !pages || count <= 0) return 0;
  uint32_t size = 0;
  uint8_t* doc = SFFWrite(pages, count, &size);
  if (!doc || size == 0) {
    free(doc);
    return 0;
  }
  int ok = FileReplaceWhole(path, doc, size, FileModeShared);
  free(doc);
  return ok;
}
