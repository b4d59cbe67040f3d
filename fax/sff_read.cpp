// SFF reader into page bits: walks the page headers and line records of a document
// held in memory and decodes each page into bits reused from page to page. It needs
// nothing of the page rasters, so a program that only reads SFF pages into bits links
// only this part of the codec.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "fax/document_bound.h"
#include "fax/page_samples.h"
#include "fax/sff.h"
#include "fax/sff_read_pages.h"
#include "platform/raster_samples.h"

namespace sff_read {

void ReportUnknownCode(uint32_t window, int colour, Reports* report) {
  char text[64];
  for (int i = 0; i < SFFDecodeBits; ++i) text[i] = ((window >> i) & 1) ? '1' : '0';
  snprintf(text + SFFDecodeBits, sizeof text - SFFDecodeBits, ", pixel=%d, unknown code, break\n", colour);
  const size_t n = strlen(text);
  if (report && report->capacity - report->size < n) {
    const size_t capacity = std::max<size_t>(256, 2 * report->capacity + n);
    if (char* grown = static_cast<char*>(realloc(report->text, capacity))) {
      report->text = grown;
      report->capacity = capacity;
    }
  }
  if (report && report->capacity - report->size >= n) {
    memcpy(report->text + report->size, text, n);
    report->size += n;
  } else {
    fputs(text, stdout);  // no report, or no memory to hold it
  }
}

void ReportsWrite(const Reports* report) {
  if (report->size > 0) fwrite(report->text, 1, report->size, stdout);
}

void ReportsFree(Reports* report) {
  free(report->text);
  *report = Reports{};
}

// Reads the page header at the reader's position. 1 with the geometry, or 0 with
// reader->ending saying why the document ends here.
int NextPageGeometry(SFFPageReader* reader, PageGeometry* g) {
  const uint8_t* p = reader->p;
  int64_t r = reader->r;
  if (r < SFFPageHeaderMin) {
    // The end-of-document header is known by its length or resolution byte; written
    // with 18 bytes, it is shorter than a page header.
    const bool end = (r >= 2 && p[1] == 0) || (r >= 3 && p[2] == 255);
    reader->ending = r == 0 ? SFFEndNoEndHeader : end ? SFFEndOfDocument : SFFEndCut;
    return 0;
  }
  int headerLength = p[1], verticalRes = p[2];
  int lineLength = p[6] | (p[7] << 8);
  if (headerLength == 0 || verticalRes == 255) {
    reader->ending = SFFEndOfDocument;
    return 0;
  }
  if (p[3] != 0 || p[4] != 0 || lineLength > SFFMaxLineLength) {
    reader->ending = SFFEndBadPageHeader;
    return 0;
  }
  lineLength = std::max(lineLength, SFFRowPixels);
  g->records = p + 2 + headerLength;
  r -= 2 + headerLength;
  if (r <= 0) {
    reader->ending = SFFEndCut;
    return 0;
  }
  g->available = static_cast<int>(std::min<int64_t>(r, INT_MAX));

  // Counting the lines needs only the record lengths.
  uint16_t lines = 0;
  WalkRecords(g->records, g->available, &lines, [](int, const uint8_t*, int) {});
  g->standard = verticalRes == 0;
  g->width = (lineLength + 7) & ~7;
  int minLines = g->width * (g->standard ? 1146 : 2292) / 1728;
  int maxLines = minLines * 107 / 100;
  g->rows = std::clamp<int>(lines, minLines, maxLines) * (g->standard ? 2 : 1);
  return 1;
}

// Moves the reader behind the page whose records stopped at stop.
void PassPage(SFFPageReader* reader, const PageGeometry& g, const uint8_t* stop) {
  reader->r -= (g.records - reader->p) + (stop - g.records);
  reader->p = stop;
}

// The unknown-code reports of one page's lines, as a counting pass over them gives.
void CountingReports(const PageGeometry& g, Reports* report) {
  WalkRecords(g.records, g.available, nullptr, [report](int, const uint8_t* bytes, int n) {
    DecodeLineCodes(bytes, n, report, [](int, int64_t, int) {});
  });
}

}  // namespace sff_read

using namespace sff_read;

namespace {

void Rewind(SFFPageReader* reader) {
  uint32_t first = reader->data[10] | (reader->data[11] << 8);
  reader->p = reader->data + first;
  reader->r = int64_t{reader->length} - first;
  reader->read = 0;
}

// The rows of page bits (page_samples.h: 1 = white, the first pixel in the high bit) for
// PageWriter; SFF page widths are whole bytes, so rows have no padding.
struct BitsRows {
  PageSamples* page;
  int Width() const { return page->width; }
  int Height() const { return page->height; }
  void Put(int first, int last, const uint64_t* mask) {
    uint8_t* row = PageSamplesRow(page, first);
    const size_t bytes = page->rowBytes;
    for (size_t i = 0; i < bytes; i += 8) {
      const uint64_t white = ~RasterBitsReversedInBytes(mask[i / 8]);
      memcpy(row + i, &white, std::min<size_t>(8, bytes - i));
    }
    for (int y = first + 1; y <= last; ++y) memcpy(PageSamplesRow(page, y), row, bytes);
  }
  void White(int from, int to) {
    memset(PageSamplesRow(page, from), 0xFF, static_cast<size_t>(to - from) * page->rowBytes);
  }
  void Done() {}
};

}  // namespace

int SFFPagesOpen(SFFPageReader* reader, const uint8_t* data, uint32_t length) {
  memset(reader, 0, sizeof *reader);
  if (!data || length < 20) return -1;
  if (memcmp(data, "Sfff", 4) != 0 || data[4] != 1) return -1;
  reader->data = data;
  reader->length = length;
  uint32_t first = data[10] | (data[11] << 8);
  if (first > length) {
    reader->ending = SFFEndCut;
    return 0;
  }
  Rewind(reader);
  PageGeometry g;
  while (NextPageGeometry(reader, &g)) {
    const uint8_t* stop = WalkRecords(g.records, g.available, nullptr, [](int, const uint8_t*, int) {});
    PassPage(reader, g, stop);
    reader->pixels += FaxPageWork(g.width, g.rows);
    reader->bitsBytes = std::max(reader->bitsBytes, int64_t{g.width / 8} * g.rows);
    ++reader->count;
  }
  const int ending = reader->ending;
  Rewind(reader);
  reader->ending = ending;
  return reader->count;
}

int SFFPagesReadBits(SFFPageReader* reader, PageSamples* bits) {
  return ReadNextPage(reader, BitsRows{bits}, [reader, bits](const PageGeometry& g) {
    free(bits->text);
    bits->text = nullptr;
    return PageSamplesReserve(bits, reader->bitsBytes) && PageSamplesAllocate(bits, g.width, g.rows) == 1;
  });
}

const char* SFFEndingText(int ending) {
  switch (ending) {
    case SFFEndOfDocument: return "end of document";
    case SFFEndNoEndHeader: return "data ends without the end of document";
    case SFFEndBadPageHeader: return "a page header that cannot be read";
    default: return "data cut inside a page";
  }
}

