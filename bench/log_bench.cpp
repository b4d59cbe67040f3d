// bench-libs: orva_common
// Log lines per second through LogPrintf (one open, shared lock, append and close per
// line, as the log writes) from 1 and 8 threads, beside a plain open/append/close loop
// writing the same line. The ratio is ours / plain (1.0 = as fast).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/log.h"

namespace {

const char kMessage[] = "dorimex: line 3: job 0x0001F2A3 sent to 0049301234567, 2 pages, 48 s";

// One private folder for the whole run, with every folder variable inside it.
const std::string& BenchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/orva-logbench-XXXXXX";
    std::string f = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("ORVA_COMMON_APPDATA", (f + "/common").c_str(), 1);
    setenv("XDG_DATA_HOME", (f + "/data").c_str(), 1);
    setenv("ORVA_RUNTIME_DIR", (f + "/run").c_str(), 1);
    setenv("TMPDIR", f.c_str(), 1);
    return f;
  }();
  return folder;
}

void BM_LogPrintf(benchmark::State& state) {
  BenchFolder();
  for (auto _ : state) LogPrintf("%s", kMessage);
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainAppend(benchmark::State& state) {
  std::string path = BenchFolder() + "/plain.log";
  std::string line = "[01.03.2021 14:05:09] " + std::string(kMessage) + "\r\n";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(write(fd, line.data(), line.size()));
    close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LogPrintf)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PlainAppend)->Threads(1)->Threads(8)->UseRealTime();

// Collects lines per second per benchmark and thread count.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  double rate[2][2] = {};  // [LogPrintf, plain][1 thread, 8 threads]
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      int which = run.benchmark_name().find("LogPrintf") != std::string::npos ? 0 : 1;
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rate[which][run.threads > 1 ? 1 : 0] = it->second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int t = 0; t < 2; ++t) {
    if (reporter.rate[1][t] > 0) {
      printf("lines/s from %d thread(s): LogPrintf %.0f, plain %.0f, ratio %.2f\n", t ? 8 : 1, reporter.rate[0][t],
             reporter.rate[1][t], reporter.rate[0][t] / reporter.rate[1][t]);
    }
  }
  std::string cleanup = "rm -rf '" + BenchFolder() + "'";
  return system(cleanup.c_str()) == 0 ? 0 : 1;
}
