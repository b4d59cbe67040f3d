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

// Pins this process to two cores unless it already runs on at most two (a harness that
// pinned it): $ORVA_BENCH_CORES ("2,3"), else the last two cores it may use. The cores
// used go to *cores as text.
inline void BenchPinTwoCores(std::string* cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> mine;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) mine.push_back(c);
  std::vector<int> chosen;
  if (const char* env = getenv("ORVA_BENCH_CORES"); env && *env) {
    for (const char* p = env; *p;) {
      chosen.push_back(atoi(p));
      const char* comma = strchr(p, ',');
      p = comma ? comma + 1 : p + strlen(p);
    }
  } else if (mine.size() > 2) {
    chosen.assign(mine.end() - 2, mine.end());
  } else {
    chosen = mine;
  }
  cpu_set_t want;
  CPU_ZERO(&want);
  for (int c : chosen) CPU_SET(c, &want);
  if (sched_setaffinity(0, sizeof want, &want) != 0) chosen = mine;
  cores->clear();
  for (int c : chosen) *cores += (cores->empty() ? "" : ",") + std::to_string(c);
}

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
