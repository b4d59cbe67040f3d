// Usage figures and facts about the machine: processor share and memory of this
// process, the time-zone bias, kernel version, processor architecture and hypervisor
// bit; and the polling wait on a lock with its time-out message.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>

#include "common/log.h"
#include "common/system.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/local_time.h"

namespace {

// The previous sample of ProcessCpuUsage, in 100-ns units. Written without a lock:
// two threads sampling at once share one previous sample.
std::atomic<uint64_t> gCpuElapsed{0};
std::atomic<uint64_t> gCpuTime{0};
std::atomic<unsigned> gCpuResult{0};

std::atomic<unsigned> gKernelVersion{0};

constexpr uint32_t kLockPollMs = 100;

// Processor time of the process (user + system) in 100-ns units.
uint64_t ProcessCpuTime() {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  auto units = [](const struct timeval& tv) {
    return static_cast<uint64_t>(tv.tv_sec) * 10000000u + static_cast<uint64_t>(tv.tv_usec) * 10u;
  };
  return units(ru.ru_utime) + units(ru.ru_stime);
}

// Polls the lock every 100 ms; 1 holding it, 0 once seconds have passed.
int WaitForLock(std::recursive_timed_mutex* section, int seconds) {
  if (section->try_lock()) return 1;
  const uint32_t start = PlatformTickCount();
  const uint32_t limit = static_cast<uint32_t>(seconds < 0 ? 0 : seconds) * 1000u;
  for (;;) {
    PlatformSleepMs(kLockPollMs);
    if (section->try_lock()) return 1;
    if (static_cast<uint32_t>(PlatformTickCount() - start) >= limit) return 0;
  }
}

}  // namespace

int CriticalSectionWait(std::recursive_timed_mutex* section, int seconds) {
  if (!section) return 0;
  if (WaitForLock(section, seconds)) return 1;
  LogPrintf("system error: can't acquire semaphore after %d seconds", seconds);
  return 0;
}

int CriticalSectionWaitAt(std::recursive_timed_mutex* section, int seconds, const char* module,
                          unsigned line) {
  if (!section) return 0;
  if (WaitForLock(section, seconds)) return 1;
  LogPrintf("warning: forced to wait more than %d seconds in module %s, l.%u", seconds, module ? module : "",
            line);
  return 0;
}

unsigned ProcessCpuUsage() {
  // Elapsed time counts from any fixed point: only differences between samples matter.
  const uint64_t elapsed = PlatformTickMs() * 10000u + 1;
  const uint64_t cpu = ProcessCpuTime();
  const uint64_t lastElapsed = gCpuElapsed.load(std::memory_order_relaxed);
  unsigned result;
  if (elapsed == lastElapsed) return gCpuResult.load(std::memory_order_relaxed);
  if (lastElapsed == 0 || elapsed < lastElapsed) {
    result = 0;
  } else {
    const uint64_t lastCpu = gCpuTime.load(std::memory_order_relaxed);
    uint64_t share = cpu >= lastCpu ? (cpu - lastCpu) * 100u / (elapsed - lastElapsed) : 0;
    result = share > 99 ? 99 : static_cast<unsigned>(share);
  }
  gCpuElapsed.store(elapsed, std::memory_order_relaxed);
  gCpuTime.store(cpu, std::memory_order_relaxed);
  gCpuResult.store(result, std::memory_order_relaxed);
  return result;
}

uint64_t ProcessMemoryUsage() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long totalPages = 0, residentPages = 0;
  int fields = fscanf(f, "%llu %llu", &totalPages, &residentPages);
  fclose(f);
  if (fields != 2) return 0;
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? residentPages * static_cast<uint64_t>(page) : 0;
}

int TimeZoneBias() {
  time_t now = static_cast<time_t>(PlatformWallSeconds());
  struct tm local;
  if (!PlatformLocalTime(now, &local)) return 0;
  return static_cast<int>(-local.tm_gmtoff / 60);
}

unsigned WindowsVersion() {
  unsigned cached = gKernelVersion.load(std::memory_order_relaxed);
  if (cached) return cached;
  struct utsname u;
  unsigned major = 0, minor = 0;
  if (uname(&u) == 0) sscanf(u.release, "%u.%u", &major, &minor);
  cached = (major & 0xFFu) << 8 | (minor & 0xFFu);
  gKernelVersion.store(cached, std::memory_order_relaxed);
  return cached;
}

uint16_t NativeProcessorArchitecture() {
  struct utsname u;
  if (uname(&u) != 0) return 0xFFFF;
  struct Row {
    const char* machine;
    uint16_t code;
  };
  static const Row kRows[] = {{"x86_64", 9}, {"aarch64", 12}, {"i386", 0}, {"i486", 0}, {"i586", 0},
                              {"i686", 0},   {"arm", 5}};
  for (const Row& r : kRows) {
    if (strncmp(u.machine, r.machine, strlen(r.machine)) == 0) return r.code;
  }
  return 0xFFFF;
}

int CpuIsVirtualized() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  return (ecx >> 31) & 1u;
#else
  return 0;
#endif
}

int ConsoleSwitch(int on) {
  if (!on) {
    PlatformSetLastError(kErrorNotSupported);
    return 0;
  }
  return setvbuf(stdout, nullptr, _IOLBF, 8192) == 0 ? 1 : 0;
}
