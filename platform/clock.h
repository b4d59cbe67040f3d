// The one seam for wall time, the tick count, sleeping and random draws.
// Everything in the system that asks for the time, waits or draws random bytes
// comes through here, so that a test can swap in a virtual clock: sleeping then
// advances the clock instead of waiting, and a 60 s loop runs in microseconds.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Seconds since 1970-01-01 00:00:00 UTC (64-bit; callers range-check).
int64_t PlatformWallSeconds();
// Milliseconds since 1970-01-01 00:00:00 UTC, from the same clock (virtual or real)
// as PlatformWallSeconds: floor(PlatformWallMs() / 1000) is PlatformWallSeconds().
int64_t PlatformWallMs();

// Milliseconds of a monotonic clock, and its low 32 bits (wraps after 49.7 days).
uint64_t PlatformTickMs();
uint32_t PlatformTickCount();

// Waits ms milliseconds (returns at once for 0, after yielding the processor).
void PlatformSleepMs(uint32_t ms);

// Fills buf with n random bytes from the kernel (getrandom); 1 on success, 0 when
// the kernel refused (the buffer is then zeroed). With a test seed set, the bytes
// come from a fixed-seed generator instead.
int PlatformRandomBytes(void* buf, size_t n);
uint32_t PlatformRandom32();

// --- test seam -------------------------------------------------------------
// ORVA_TEST_WALL_TIME=<seconds since 1970> in the environment, read once at the first
// call, makes the wall time stand at that second in this copy of the layer (every
// loaded module has its own); ticks and sleeping stay real. The virtual clock below
// comes first when it is on.
// Switches the process to a virtual clock standing at the given wall time and tick
// count. PlatformSleepMs then advances both at once instead of waiting.
void PlatformUseVirtualClock(int64_t wallSeconds, uint64_t tickMs);
// Back to the real clock.
void PlatformUseRealClock();
// 1 while the virtual clock is on.
int PlatformClockIsVirtual();
// Moves the virtual clock forward (no effect on the real clock).
void PlatformAdvanceClock(uint64_t ms);
// Nonzero seed: random draws become a repeatable sequence; 0: back to the kernel.
void PlatformSetRandomSeed(uint64_t seed);
