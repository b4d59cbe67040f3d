// The block that holds a page's bits: taken for a page, or once for the largest of
// several pages to come, and kept from page to page while it is large enough. Apart
// from the fitting of page_samples.cpp, so that a reader of page bits needs nothing more.
#include <stdint.h>
#include <stdlib.h>

#include "fax/page_memory.h"
#include "fax/page_samples.h"

int PageSamplesAllocate(PageSamples* samples, int width, int height) {
  if (width < 1 || height < 1 || width > BmpMaxSide || height > BmpMaxSide) {
    PageSamplesFree(samples);
    return 0;
  }
  size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  size_t size = rowBytes * static_cast<size_t>(height);
  if (size > samples->capacity) {
    PageMemoryRelease(samples->data, samples->capacity);
    samples->data = PageMemoryTake(size, true);
    samples->capacity = samples->data ? size : 0;
    if (!samples->data) {
      PageSamplesFree(samples);
      return 0;
    }
  }
  samples->width = width;
  samples->height = height;
  samples->rowBytes = rowBytes;
  return 1;
}

int PageSamplesReserve(PageSamples* samples, int64_t bytes) {
  if (bytes <= 0 || static_cast<uint64_t>(bytes) <= samples->capacity) return 1;
  PageSamplesFree(samples);
  samples->data = PageMemoryTake(static_cast<size_t>(bytes), true);
  if (!samples->data) return 0;
  samples->capacity = static_cast<size_t>(bytes);
  return 1;
}

void PageSamplesFree(PageSamples* samples) {
  PageMemoryRelease(samples->data, samples->capacity);
  free(samples->text);
  *samples = PageSamples{};
}
