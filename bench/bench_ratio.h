// Interleaved comparison of ours against a peer for the bench programs: repetitions
// alternate (ours, peer, ours, peer, ...), each measured and verified by its caller, and
// the result is one RATIO line (ours / peer: median, min and max of the per-repetition
// ratios, the target, both medians and the unit) as bench/run-all.sh reads it.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Where wrong outputs are reported (a bench that silences standard error while it
// measures points this elsewhere).
inline FILE* gBenchErrors = stderr;

// Repetitions from "--reps=N" on the command line (default 5, at least 1).
inline int BenchRepetitions(int argc, char** argv, int fallback = 5) {
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--reps=", 7) == 0) return std::max(1, atoi(argv[i] + 7));
  }
  return fallback;
}

// 1 when "--quick" is on the command line (smaller inputs, for a smoke run).
inline bool BenchQuick(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--quick") == 0) return true;
  }
  return false;
}

// Wall seconds of a monotonic clock.
inline double BenchNow() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds of the calling thread: for single-threaded work measured on a shared
// machine, where wall time also counts the time other programs hold the processor.
inline double BenchThreadCpuNow() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double BenchMedian(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One measured repetition: its value (seconds, MiB, ...) and whether its output was right.
struct BenchSample {
  double value = 0;
  bool ok = false;
};

// Prints the RATIO line of measurements taken in interleaved repetitions (ours[i] and
// peer[i] from repetition i; target < 0 prints "-").
inline void BenchPrintRatio(const std::string& name, const std::vector<double>& ours, const std::vector<double>& peer,
                            double target, const char* unit) {
  std::vector<double> ratio;
  for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) ratio.push_back(peer[i] > 0 ? ours[i] / peer[i] : 0);
  if (ratio.empty()) ratio.push_back(0);
  char targetText[32] = "-";
  if (target >= 0) snprintf(targetText, sizeof targetText, "%.3f", target);
  printf("RATIO\t%s\t%.4f\t%.4f\t%.4f\t%s\t%.6g\t%.6g\t%s\n", name.c_str(), BenchMedian(ratio),
         *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()), targetText,
         BenchMedian(ours), BenchMedian(peer), unit);
  fflush(stdout);
}

// Runs reps interleaved repetitions of ours and peer and prints the RATIO line (target
// < 0 prints "-"). A wrong output is reported on stderr under the comparison's name;
// the result is false when any repetition of either side was wrong.
inline bool BenchCompare(const std::string& name, int reps, double target, const char* unit,
                         const std::function<BenchSample()>& ours, const std::function<BenchSample()>& peer) {
  std::vector<double> a, b;
  bool ok = true;
  for (int r = 0; r < reps; ++r) {
    BenchSample x = ours();
    BenchSample y = peer();
    if (!x.ok) fprintf(gBenchErrors, "%s: our output is wrong (repetition %d)\n", name.c_str(), r + 1);
    if (!y.ok) fprintf(gBenchErrors, "%s: the peer's output is wrong (repetition %d)\n", name.c_str(), r + 1);
    ok = ok && x.ok && y.ok;
    a.push_back(x.value);
    b.push_back(y.value);
  }
  BenchPrintRatio(name, a, b, target, unit);
  return ok;
}
