// The bound of one fax document, the same for every kind that is read (SFF, TIFF, PDF
// through the TIFF its converter renders) and written (SFF, PDF, TIFF), counted the same
// way on either side: a document accepted in one form converts to the others, and each
// of those reads back.
#pragma once
#include <stdint.h>

// Most pages of one document.
constexpr int FaxMaxDocumentPages = 500;
// The least a page counts toward FaxMaxDocumentPixels, however few pixels it stores: the
// tallest SFF page of the fax width, 1728 x 2452. Every page a conversion writes from
// TIFF or PDF (1728 x 2338) and every SFF page of that width counts exactly this, so a
// document of such pages is bounded by its page count alone.
constexpr int64_t FaxPageWorkPixels = int64_t{1728} * 2452;
// Most pixels of all pages of one document, each page counted as FaxPageWork gives:
// pages larger than a fax page weigh more. Each page is worked on alone, so this bounds
// the work a small upload can cause, not the memory.
constexpr int64_t FaxMaxDocumentPixels = int64_t{FaxMaxDocumentPages} * FaxPageWorkPixels;

// What a page of width x height pixels counts toward FaxMaxDocumentPixels.
inline int64_t FaxPageWork(int64_t width, int64_t height) {
  const int64_t pixels = width * height;
  return pixels > FaxPageWorkPixels ? pixels : FaxPageWorkPixels;
}
// 1 when a document of pages pages and work pixels (FaxPageWork summed) is within the
// bound, else 0.
inline int FaxDocumentWithinBound(int64_t pages, int64_t work) {
  return pages <= FaxMaxDocumentPages && work <= FaxMaxDocumentPixels ? 1 : 0;
}
