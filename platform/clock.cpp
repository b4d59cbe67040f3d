// Real and virtual clocks behind one set of calls. The virtual clock keeps its
// wall time in milliseconds so that sleeps below a second add up.
#include "platform/clock.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> gVirtual{false};
std::atomic<int64_t> gVirtualWallMs{0};
std::atomic<uint64_t> gVirtualTickMs{0};

std::mutex gSeedMutex;
bool gSeeded = false;
uint64_t gSeedState = 0;

// splitmix64: small, fast, and good enough for repeatable test draws.
uint64_t NextSeeded() {
  uint64_t z = (gSeedState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The wall time that every copy of this layer in the process stands at when the
// environment names one (ORVA_TEST_WALL_TIME, seconds since 1970): end-to-end tests
// start dialogs of several loaded modules in one and the same second that way, while
// the tick count and sleeping stay real. -1 when none is named.
int64_t FixedWallSeconds() {
  static const int64_t fixed = [] {
    const char* text = getenv("ORVA_TEST_WALL_TIME");
    if (!text || !*text) return static_cast<int64_t>(-1);
    char* end = nullptr;
    long long value = strtoll(text, &end, 10);
    return (*end == 0 && value >= 0) ? static_cast<int64_t>(value) : static_cast<int64_t>(-1);
  }();
  return fixed;
}

}  // namespace

int64_t PlatformWallSeconds() {
  if (gVirtual.load(std::memory_order_acquire)) {
    int64_t ms = gVirtualWallMs.load(std::memory_order_acquire);
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  }
  if (FixedWallSeconds() >= 0) return FixedWallSeconds();
  struct timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return -1;
  return static_cast<int64_t>(ts.tv_sec);
}

int64_t PlatformWallMs() {
  if (gVirtual.load(std::memory_order_acquire)) return gVirtualWallMs.load(std::memory_order_acquire);
  if (FixedWallSeconds() >= 0) return FixedWallSeconds() * 1000;
  struct timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return -1;
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint64_t PlatformTickMs() {
  if (gVirtual.load(std::memory_order_acquire)) {
    return gVirtualTickMs.load(std::memory_order_acquire);
  }
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t PlatformTickCount() { return static_cast<uint32_t>(PlatformTickMs()); }

void PlatformSleepMs(uint32_t ms) {
  if (gVirtual.load(std::memory_order_acquire)) {
    PlatformAdvanceClock(ms);
    std::this_thread::yield();
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  struct timespec req;
  req.tv_sec = ms / 1000;
  req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

int PlatformRandomBytes(void* buf, size_t n) {
  unsigned char* out = static_cast<unsigned char*>(buf);
  {
    std::lock_guard<std::mutex> lock(gSeedMutex);
    if (gSeeded) {
      for (size_t i = 0; i < n; i += 8) {
        uint64_t v = NextSeeded();
        size_t take = n - i < 8 ? n - i : 8;
        memcpy(out + i, &v, take);
      }
      return 1;
    }
  }
  size_t done = 0;
  while (done < n) {
    ssize_t got = getrandom(out + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      memset(out, 0, n);
      return 0;
    }
    done += static_cast<size_t>(got);
  }
  return 1;
}

uint32_t PlatformRandom32() {
  uint32_t v = 0;
  PlatformRandomBytes(&v, sizeof v);
  return v;
}

void PlatformUseVirtualClock(int64_t wallSeconds, uint64_t tickMs) {
  gVirtualWallMs.store(wallSeconds * 1000, std::memory_order_release);
  gVirtualTickMs.store(tickMs, std::memory_order_release);
  gVirtual.store(true, std::memory_order_release);
}

void PlatformUseRealClock() { gVirtual.store(false, std::memory_order_release); }

int PlatformClockIsVirtual() { return gVirtual.load(std::memory_order_acquire) ? 1 : 0; }

void PlatformAdvanceClock(uint64_t ms) {
  gVirtualWallMs.fetch_add(static_cast<int64_t>(ms), std::memory_order_acq_rel);
  gVirtualTickMs.fetch_add(ms, std::memory_order_acq_rel);
}

void PlatformSetRandomSeed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(gSeedMutex);
  gSeeded = seed != 0;
  gSeedState = seed;
}
