// SFF reader: walks the page headers and line records of a document held in memory
// and decodes the coded lines into page rasters. SFF arrives from remote fax machines,
// so every read is bounded by the data handed in.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "fax/sff.h"
#include "fax/sff_decode_table.h"

namespace {

constexpr int SFFPageHeaderMin = 19;  // bytes a page header needs before it is looked at
constexpr int SFFMaxLineLength = 2432;

// An unknown code: its 13 bits, first bit first, and the colour it was read in.
void ReportUnknownCode(uint32_t window, int colour) {
  char text[64];
  for (int i = 0; i < SFFDecodeBits; ++i) text[i] = ((window >> i) & 1) ? '1' : '0';
  snprintf(text + SFFDecodeBits, sizeof text - SFFDecodeBits, ", pixel=%d, unknown code, break\n", colour);
  fputs(text, stdout);
}

}  // namespace

int SFFDecodeLine(Bmp* page, int line, const uint8_t* bytes, int byteCount, int doubleRows) {
  SFFBuildDecodeTable();
  uint32_t* rows[2] = {nullptr, nullptr};
  if (page && line >= 0 && line < INT_MAX / 2) {
    if (doubleRows) {
      rows[0] = BmpRow(page, 2 * line);
      rows[1] = BmpRow(page, 2 * line + 1);
    } else {
      rows[0] = BmpRow(page, line);
    }
  }
  const int64_t width = (rows[0] || rows[1]) ? page->width : 0;

  // Bits are taken from the front of acc (bit 0 first); nbits of them are valid.
  uint64_t acc = 0;
  int nbits = 0, pos = 0, colour = 0;
  int64_t x = 0;
  for (;;) {
    while (nbits <= 56 && pos < byteCount) {
      acc |= static_cast<uint64_t>(bytes[pos++]) << nbits;
      nbits += 8;
    }
    if (nbits == 0) break;
    uint32_t window = static_cast<uint32_t>(acc & (SFFDecodeIndexes - 1));
    const SFFWindowEntry e = SFFWindowTable[colour][window];
    if (e.length == 0 || e.length > nbits) {
      // Either 13 bits begin no code, or the line ends inside one.
      if (e.length == 0 && nbits >= SFFDecodeBits) ReportUnknownCode(window, colour);
      break;
    }
    acc >>= e.length;
    nbits -= e.length;
    if (e.run == SFFEndOfLineRun) break;
    if (colour == 1 && x < width) {
      int64_t end = std::min<int64_t>(x + e.run, width);
      for (uint32_t* row : rows)
        if (row) std::fill(row + x, row + end, BmpBlack);
    }
    x += e.run;
    if (e.run < 64) colour ^= 1;
  }
  return 1;
}

const uint8_t* SFFDecodeRecords(Bmp* page, const uint8_t* p, int length, uint16_t* lines, int doubleRows) {
  const uint8_t* end = p + std::max(length, 0);
  uint32_t counter = 0;
  auto lineNumber = [&counter] { return static_cast<int>(std::min<uint32_t>(counter, INT_MAX / 2 - 1)); };
  while (p < end) {
    uint8_t kind = *p;
    if (kind <= 216) {
      uint32_t n;
      if (kind == 0) {
        if (end - p < 3) {  // the length field itself runs past the end
          p = end;
          break;
        }
        n = p[1] | (p[2] << 8);
        p += 3;
      } else {
        n = kind;
        p += 1;
      }
      if (n > static_cast<uint32_t>(end - p)) break;  // cut line: stop behind its length
      SFFDecodeLine(page, lineNumber(), p, static_cast<int>(n), doubleRows);
      ++counter;
      p += n;
    } else if (kind <= 253) {
      counter += kind - 216u;
      p += 1;
    } else if (kind == 254) {
      break;  // the next page header
    } else {
      if (end - p < 2) {
        p = end;
        break;
      }
      uint32_t n = p[1];
      if (n == 0) {
        ++counter;  // a line that is not decoded stays white
        p += 2;
      } else if (2 + n > static_cast<uint32_t>(end - p)) {
        p = end;  // user information running past the end
        break;
      } else {
        p += 2 + n;
      }
    }
  }
  if (lines) *lines = static_cast<uint16_t>(counter);
  return p;
}

int SFFRead(Bmp** pages, const uint8_t* data, uint32_t length) {
  if (!pages) return -1;
  *pages = nullptr;
  if (!data || length < 20) return -1;
  if (memcmp(data, "Sfff", 4) != 0 || data[4] != 1) return -1;
  SFFBuildDecodeTable();

  uint32_t first = data[10] | (data[11] << 8);
  if (first > length) return 0;
  const uint8_t* p = data + first;
  int64_t r = length - first;
  Bmp* array = nullptr;
  int count = 0;
  while (r >= SFFPageHeaderMin) {
    int headerLength = p[1], verticalRes = p[2];
    int lineLength = p[6] | (p[7] << 8);
    if (headerLength == 0 || verticalRes == 255 || p[3] != 0 || p[4] != 0 || lineLength > SFFMaxLineLength) break;
    lineLength = std::max(lineLength, SFFRowPixels);
    const uint8_t* records = p + 2 + headerLength;
    r -= 2 + headerLength;
    if (r <= 0) break;
    int available = static_cast<int>(std::min<int64_t>(r, INT_MAX));

    uint16_t lines = 0;
    SFFDecodeRecords(nullptr, records, available, &lines, 0);
    int standard = verticalRes == 0;
    int width = (lineLength + 7) & ~7;
    int minLines = width * (standard ? 1146 : 2292) / 1728;
    int maxLines = minLines * 107 / 100;
    int rows = std::clamp<int>(lines, minLines, maxLines) * (standard ? 2 : 1);

    Bmp* grown = static_cast<Bmp*>(realloc(array, (count + 1) * sizeof(Bmp)));
    if (!grown) break;
    array = grown;
    if (!BmpInit(&array[count], width, rows, BmpWhite)) break;  // entry left zeroed
    const uint8_t* stop = SFFDecodeRecords(&array[count], records, available, nullptr, standard);
    r -= stop - records;
    p = stop;
    ++count;
  }
  if (count == 0) {
    free(array);
    array = nullptr;
  }
  *pages = array;
  return count;
}
