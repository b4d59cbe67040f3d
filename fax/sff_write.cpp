// SFF writer: codes page rows with the modified Huffman code and assembles pages and
// the document in a ByteBuffer. Rows are reduced to bit masks of their black pixels a
// block at a time (sff_row_bits.h); runs are then found a 64-bit word at a time.
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "common/file_replace.h"
#include "fax/page_samples.h"
#include "fax/sff.h"
#include "fax/sff_row_bits.h"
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

constexpr int MaskWords = SFFMaskWords;
constexpr int BlockRows = 32;  // rows whose masks are taken at once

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

// Collects code bits (first bit in bit 0). Each code, or pair of codes, is followed by
// an 8-byte store of everything held and the whole bytes move out, so no branch depends
// on the code lengths; the bytes behind the end take scratch values (buffers keep 8
// spare bytes).
struct BitWriter {
  uint8_t* out;
  uint8_t* start;
  uint64_t acc = 0;
  int count = 0;  // bits held in acc, below 8 between calls

  void Put(RunCode code) { Add(RunCodeBits(code), RunCodeLength(code)); }
  // Two codes at once: at most 50 bits, so with the 7 held they still fit the word.
  void Put(RunCode first, RunCode second) {
    Add(RunCodeBits(first) | static_cast<uint64_t>(RunCodeBits(second)) << RunCodeLength(first),
        RunCodeLength(first) + RunCodeLength(second));
  }
  // The byte count; the last partial byte is already stored, its high bits 0.
  int Finish() const { return static_cast<int>(out - start) + (count ? 1 : 0); }

 private:
  void Add(uint64_t bits, int length) {
    acc |= bits << count;
    count += length;
    memcpy(out, &acc, 8);
    const int bytes = count >> 3;
    out += bytes;
    acc >>= bytes * 8;  // at most 7 bytes: count stays below 58
    count &= 7;
  }
};

// Codes one row, given as the bit mask of its black pixels (SFFBlackMask), into buf (at
// least RowBufferBytes: a coded row needs at most 972 bytes and the writer's spare 8);
// returns the byte count, 0 for an all-white row. The places where runs end are listed
// first (SFFRunEnds); the runs then go out in pairs of a white and a black one, whose
// codes are looked up independently of each other and written together.
int CodeRow(const uint64_t* mask, uint8_t* buf) {
  uint16_t ends[SFFRunEndsRoom + 1];
  int count = SFFRunEnds(mask, ends);
  if (count == 0) return 0;      // no change at all: the row is white
  ends[count++] = SFFRowPixels;  // the last run ends with the row
  const RunCodeTable& codes = RunCodes();
  BitWriter bits{buf, buf};
  int last = 0, i = 0;
  for (; i + 1 < count; i += 2) {  // runs i (white) and i + 1 (black)
    bits.Put(codes.code[0][ends[i] - last], codes.code[1][ends[i + 1] - ends[i]]);
    last = ends[i + 1];
  }
  if (i < count) bits.Put(codes.code[0][ends[i] - last]);
  return bits.Finish();
}

// Codes one row of count pixels (null: a white row) into buf as CodeRow does. Everything
// beyond the page width is white, so wider pages are cut at 1728.
int EncodeRow(const uint32_t* px, int count, uint8_t* buf) {
  uint64_t mask[MaskWords];
  SFFBlackMask(px, px ? std::clamp(count, 0, SFFRowPixels) : 0, mask);
  return CodeRow(mask, buf);
}

// Fetches a block of rows into the cache in the order of memory, a part at each of a
// number of steps, so that the fetches spread over the work on the block before it.
class BlockAhead {
 public:
  // The block of BlockRows rows from image row y (none beyond the page), over steps.
  void Start(const Bmp* page, int y, int steps) {
    at_ = end_ = nullptr;
    const uint32_t* first = BmpRow(page, y);  // null beyond the page or without pixels
    if (!first) return;
    const int last = std::min(y + BlockRows, page->height) - 1;
    at_ = reinterpret_cast<const char*>(BmpRow(page, last));
    end_ = reinterpret_cast<const char*>(first + std::min(page->width, SFFRowPixels));
    lines_ = ((end_ - at_) / 64 + steps) / steps;
  }
  void Fetch() {
    for (ptrdiff_t k = 0; k < lines_ && at_ < end_; ++k, at_ += 64) _mm_prefetch(at_, _MM_HINT_T0);
  }

 private:
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  ptrdiff_t lines_ = 0;
};

// The black mask of a row of bits (1 = white, first pixel in the high bit) of count
// pixels, as SFFBlackMask gives it for the row's pixels.
void BitsBlackMask(const uint8_t* bits, int count, uint64_t* mask) {
  // The pixels behind count are white; little-endian: byte i holds pixels 8i..8i+7.
  uint8_t bytes[MaskWords * 8];
  memset(bytes, 0xFF, sizeof bytes);
  const int whole = count / 8;
  memcpy(bytes, bits, static_cast<size_t>(whole));
  if (count % 8) bytes[whole] = static_cast<uint8_t>(bits[whole] | (0xFF >> (count % 8)));
  for (int k = 0; k < MaskWords; ++k) {
    uint64_t word;
    memcpy(&word, bytes + 8 * k, 8);
    mask[k] = ~RasterBitsReversedInBytes(word);
  }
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
  uint64_t masks[BlockRows][MaskWords];
  const int rowPixels = std::min(page->width, SFFRowPixels);
  BlockAhead ahead;
  const bool wideMasks = SFFWideRowBitsRun();
  return AppendRows(doc, page->height, [&](int y, uint8_t* buf) {
    const int k = y % BlockRows;
    if (k == 0) {
      // The masks of the next block of rows, taken in the order of memory: rows are
      // stored bottom-up, so the block's last row comes first, and the processor fetches
      // ahead on its own only when addresses rise. The block after it is fetched into
      // the cache meanwhile, a part with each row coded and, where the masks take as
      // long as the coding (the plain form), with each row taken; the wide form is
      // quicker than the fetches and would only wait for them.
      const int rows = std::min(BlockRows, page->height - y);
      ahead.Start(page, y + BlockRows, wideMasks ? rows : 2 * rows);
      for (int j = rows - 1; j >= 0; --j) {
        if (!wideMasks) ahead.Fetch();
        const uint32_t* row = BmpRow(page, y + j);
        if (dither && row) {
          memcpy(dithered, row, static_cast<size_t>(rowPixels) * sizeof(uint32_t));
          BmpDitherRow(dithered, static_cast<size_t>(rowPixels));
          row = dithered;
        }
        SFFBlackMask(row, row ? rowPixels : 0, masks[j]);
      }
    }
    ahead.Fetch();
    return CodeRow(masks[k], buf);
  });
}

// The black mask of a row of count gray bytes, as SFFBlackMask gives it for the row's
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
      // Eight pixels all black or white (the inside of shrunk strokes) keep their
      // colours and the carried error: the black ones go to the mask at once.
      constexpr uint64_t kLow = 0x0101010101010101;
      const uint64_t white = (eight >> 7) & kLow;
      if (white * 0xFF == eight) {
        // Byte k's low bit to bit k.
        const uint64_t black = ((white ^ kLow) * 0x0102040810204080) >> 56;
        const int at = x & 63;
        mask[x >> 6] |= black << at;
        if (at > 56) mask[(x >> 6) + 1] |= black >> (64 - at);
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
    return CodeRow(mask, buf);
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

int SFFDocumentBegin(SFFDocument* document, int count) { return SFFDocumentBeginTo(document, count, nullptr); }

int SFFDocumentBeginTo(SFFDocument* document, int count, FILE* sink) {
  ByteBufferInit(&document->buffer);
  document->previous = -1;
  document->sink = sink;
  document->flushed = 0;
  uint8_t header[20] = {'S', 'f', 'f', 'f', 1};
  PutLE16(header + 8, static_cast<uint32_t>(count));
  PutLE16(header + 10, SFFFirstPageOffset);
  document->ok = ByteBufferAppend(&document->buffer, header, sizeof header) &&
                 ByteBufferAppend(&document->buffer, SFFCreatorText, 40);
  return document->ok;
}

namespace {

// Notes the page just appended at offset at (of the document) and ending at the
// buffer's end: the next page, or the end-of-document header, stands right behind it,
// so its next-page offset is known now; the first page's previous-page offset is 1.
// With a sink, the bytes held go out to it.
int PageAppended(SFFDocument* document, uint32_t at) {
  ByteBuffer* doc = &document->buffer;
  uint8_t* header = doc->data + (at - document->flushed);
  PutLE32(header + 14, document->flushed + doc->size);
  if (document->previous < 0) PutLE32(header + 10, 1);
  document->previous = at;
  if (document->sink) {
    if (fwrite(doc->data, 1, doc->size, document->sink) != doc->size) return document->ok = 0;
    document->flushed += doc->size;
    doc->size = 0;
  }
  return 1;
}

}  // namespace

int SFFDocumentAddPage(SFFDocument* document, const Bmp* page, int dither) {
  if (!document->ok || !page) return document->ok = 0;
  const uint32_t at = document->flushed + document->buffer.size;
  document->ok = AppendPage(&document->buffer, page, dither) && PageAppended(document, at);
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
  const uint32_t at = document->flushed + document->buffer.size;
  document->ok = ByteBufferAppend(&document->buffer, coded->data, coded->size) && PageAppended(document, at);
  return document->ok;
}

namespace {

// Appends the end-of-document header (its next-page offset 1); with a sink, the bytes
// held go out and are flushed. 1 when everything is written (or held).
int AppendEnd(SFFDocument* document) {
  ByteBuffer* doc = &document->buffer;
  if (!document->ok) return 0;
  const uint32_t at = doc->size;
  document->ok = AppendPage(doc, nullptr);
  if (!document->ok) return 0;
  PutLE32(doc->data + at + 14, 1);
  if (document->sink) {
    document->ok = fwrite(doc->data, 1, doc->size, document->sink) == doc->size && fflush(document->sink) == 0;
    if (document->ok) document->flushed += doc->size;
    ByteBufferFree(doc);
  }
  return document->ok;
}

}  // namespace

uint8_t* SFFDocumentFinish(SFFDocument* document, uint32_t* size) {
  ByteBuffer* doc = &document->buffer;
  if (document->sink || !AppendEnd(document)) {
    SFFDocumentAbandon(document);
    return nullptr;
  }
  if (size) *size = doc->size;
  uint8_t* data = doc->data;
  ByteBufferInit(doc);
  return data;
}

int SFFDocumentEnd(SFFDocument* document, uint32_t* size) {
  int ok = document->sink && AppendEnd(document);
  if (ok && size) *size = document->flushed;
  SFFDocumentAbandon(document);
  return ok;
}

void SFFDocumentAbandon(SFFDocument* document) {
  ByteBufferFree(&document->buffer);
  document->ok = 0;
  document->sink = nullptr;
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
