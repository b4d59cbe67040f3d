// The fax benches' setting: the bench pins itself (and so every child it starts) to two
// cores and notes the load; it times its children with BenchRunProcess and compares them
// with BenchCompareWallAndCpu (bench/bench_ratio.h).
#pragma once

#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_ratio.h"

// The path of this program.
inline std::string BenchSelf() {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "";
  return self;
}

// The load averages of 1, 5 and 15 minutes.
inline std::string BenchLoad() {
  std::string load = BenchReadFile("/proc/loadavg");
  return load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
}
