// The cores this process may run on: its affinity mask (a program pinned with taskset or
// a container's CPU set sees only its own cores), else the cores online.
#pragma once
#include <sched.h>

#include <algorithm>
#include <thread>

inline unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}
