// The read-ahead of a TIFF file's black-and-white pages: reader threads take pages in
// order while fewer than the slots are waiting for the caller; with no thread the
// caller reads each page itself as it takes it.
#include "fax/tiff_read_ahead.h"

#include <algorithm>

#include "fax/tiff_io.h"
#include "fax/usable_cores.h"

namespace {

// Pages read ahead of the caller at most (0.5 MB of bits for a fax page): one for each
// core the process may use and one more, as many as the writers keep in flight, up to
// this many; the bytes of bits they may hold before the readers wait (besides the pages
// being read), and reader threads at most. (On two cores eight pages ahead would be
// held by a long document only: its peak memory would grow with its length.)
constexpr unsigned kPagesAhead = 8;
constexpr size_t kBytesAhead = size_t{16} << 20;
constexpr unsigned kReaders = 4;

// Reads page index into the slot.
void ReadInto(TIFFReadAhead* ahead, TIFFPageReader* reader, int index, TIFFReadAheadSlot* slot) {
  if (ahead->reuse) ahead->reuse(&slot->bits);
  slot->rc = TIFFPagesReadBits(reader, index, &slot->bits);
  slot->badPage = reader->badPage;
  slot->index = index;
}

void ReaderRun(TIFFReadAhead* ahead) {
  // A reader that cannot open the file leaves its pages to the caller's raster path.
  TIFFPageReader reader;
  const bool open = TIFFPagesOpenAnother(ahead->reader, &reader) == 0;
  std::unique_lock<std::mutex> lock(ahead->mutex);
  for (;;) {
    ahead->changed.wait(lock, [ahead] {
      return ahead->stop || ahead->next >= ahead->count ||
             (ahead->next < ahead->taken + static_cast<int>(ahead->slots.size()) && ahead->heldBytes < kBytesAhead);
    });
    if (ahead->stop || ahead->next >= ahead->count) break;
    const int index = ahead->next++;
    lock.unlock();
    TIFFReadAheadSlot got;
    if (open) {
      ReadInto(ahead, &reader, index, &got);
    } else {
      got.rc = TIFFReadNotBilevel;
      got.index = index;
    }
    lock.lock();
    TIFFReadAheadSlot& slot = ahead->slots[static_cast<size_t>(index) % ahead->slots.size()];
    PageSamplesFree(&slot.bits);
    slot = got;
    got.bits = PageSamples{};
    ahead->heldBytes += slot.bits.rowBytes * static_cast<size_t>(slot.bits.height);
    ahead->changed.notify_all();
  }
  lock.unlock();
  TIFFPagesClose(&reader);
}

}  // namespace

TIFFReadAhead::~TIFFReadAhead() {
  TIFFReadAheadStop(this);
  for (TIFFReadAheadSlot& slot : slots) PageSamplesFree(&slot.bits);
}

void TIFFReadAheadStart(TIFFReadAhead* ahead, TIFFPageReader* reader, std::function<void(PageSamples*)> reuse) {
  ahead->reader = reader;
  ahead->count = reader->count;
  ahead->reuse = std::move(reuse);
  ahead->slots.resize(std::clamp(UsableCores() + 1, 2u, kPagesAhead));
  const unsigned readers = std::min({kReaders, std::max(UsableCores() / 2, 1u),
                                     static_cast<unsigned>(std::max(reader->count - 1, 0))});
  for (unsigned k = 0; k < readers; ++k) {
    try {
      ahead->threads.emplace_back(ReaderRun, ahead);
    } catch (...) {
      break;  // the threads started read ahead; with none the caller reads
    }
  }
}

int TIFFReadAheadTake(TIFFReadAhead* ahead, int index, PageSamples* bits, int* badPage) {
  TIFFReadAheadSlot& slot = ahead->slots[static_cast<size_t>(index) % ahead->slots.size()];
  std::unique_lock<std::mutex> lock(ahead->mutex);
  if (ahead->threads.empty()) {
    // No reader thread: this page is read here, with the caller's reader.
    lock.unlock();
    ReadInto(ahead, ahead->reader, index, &slot);
    lock.lock();
  } else {
    ahead->changed.wait(lock, [&slot, index] { return slot.index == index; });
  }
  if (!ahead->threads.empty()) ahead->heldBytes -= slot.bits.rowBytes * static_cast<size_t>(slot.bits.height);
  PageSamplesFree(bits);
  *bits = slot.bits;
  slot.bits = PageSamples{};
  slot.index = -1;
  *badPage = slot.badPage;
  ++ahead->taken;
  ahead->changed.notify_all();
  return slot.rc;
}

void TIFFReadAheadStop(TIFFReadAhead* ahead) {
  {
    std::lock_guard<std::mutex> lock(ahead->mutex);
    ahead->stop = true;
  }
  ahead->changed.notify_all();
  for (std::thread& t : ahead->threads)
    if (t.joinable()) t.join();
  ahead->threads.clear();
}
