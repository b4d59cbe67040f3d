// Black-and-white pages of a TIFF file read ahead of the caller on threads of their own,
// each reader with its own handle on the file: every page is decoded as bits there
// (pages of any other kind are left to the caller's raster path), and the caller takes
// the pages in page order. A few pages (and megabytes) are read ahead at most.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "fax/page_samples.h"
#include "fax/tiff_pages.h"

struct TIFFReadAheadSlot {
  int index = -1;   // the page held, -1 when empty
  int rc = 0;       // 0, TIFFReadNotBilevel or a TIFFRead* code
  int badPage = 0;  // the page a failed read is about (from 1)
  PageSamples bits;
};

struct TIFFReadAhead {
  TIFFPageReader* reader = nullptr;  // the caller's (read with when no thread started)
  int count = 0;
  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;   // the next page a reader takes
  int taken = 0;  // pages the caller took
  size_t heldBytes = 0;  // of the bits read and not yet taken
  bool stop = false;
  std::vector<TIFFReadAheadSlot> slots;  // page i in slot i % size
  // Gives empty bits a block to reuse, when it has one.
  std::function<void(PageSamples*)> reuse;
  std::vector<std::thread> threads;

  TIFFReadAhead() = default;
  TIFFReadAhead(const TIFFReadAhead&) = delete;
  TIFFReadAhead& operator=(const TIFFReadAhead&) = delete;
  ~TIFFReadAhead();
};

// Starts reading the reader's pages (from its first); reuse (when set) may give each
// page's bits a block that was used before.
void TIFFReadAheadStart(TIFFReadAhead* ahead, TIFFPageReader* reader, std::function<void(PageSamples*)> reuse);
// Page index, the next one in order: waits until it is read, then moves its bits into
// *bits (its old block released) and gives 0, TIFFReadNotBilevel (the caller reads the
// page itself) or the failed read's TIFFRead* code (*badPage names the page).
int TIFFReadAheadTake(TIFFReadAhead* ahead, int index, PageSamples* bits, int* badPage);
// Stops the readers and waits for them.
void TIFFReadAheadStop(TIFFReadAhead* ahead);
