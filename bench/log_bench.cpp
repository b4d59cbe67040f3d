// bench-libs: orva_common
// Log lines through LogPrintf from 1, 8 and 32 threads beside a plain loop that appends
// the same (preformatted) line with one write to a file held open, and beside an
// open/append/close loop. Every repetition's file is read back: each line whole, the
// right count. Ratios are wall and CPU times of the whole process for the same number
// of lines (ours / plain); the bench holds itself to two cores.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_ratio.h"
#include "common/log.h"

namespace {

const char kMessage[] = "dorimex: line 3: job 0x0001F2A3 sent to 0049301234567, 2 pages, 48 s";
constexpr size_t kStampLength = 22;  // "[dd.mm.yyyy hh:mm:ss] "

// One private folder for the whole run, with every folder variable inside it.
const std::string& BenchFolder() {
  static const std::string folder = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orva-logbench-XXXXXX";
    std::string f = mkdtemp(pattern.data()) ? pattern : "/tmp";
    setenv("ORVA_COMMON_APPDATA", (f + "/common").c_str(), 1);
    setenv("XDG_DATA_HOME", (f + "/data").c_str(), 1);
    setenv("ORVA_RUNTIME_DIR", (f + "/run").c_str(), 1);
    setenv("TMPDIR", f.c_str(), 1);
    return f;
  }();
  return folder;
}

// The file holds exactly count lines, each "[stamp] kMessage\r\n" whole.
bool EveryLineWhole(const std::string& path, size_t count) {
  std::string text = BenchReadFile(path);
  size_t lines = 0, at = 0;
  const std::string tail = std::string(kMessage) + "\r\n";
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    end += 2;
    if (end - at != kStampLength + tail.size() || text[at] != '[' || text.compare(at + 20, 2, "] ") != 0 ||
        text.compare(at + kStampLength, tail.size(), tail) != 0) {
      return false;
    }
    ++lines;
    at = end;
  }
  return lines == count;
}

// Runs body(lines) on each of threads threads, started together: the wall seconds and
// the process's CPU seconds from the start to the last thread's end.
BenchSample TimeThreads(int threads, int lines, const std::function<void(int)>& body) {
  std::latch ready(threads), go(1);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      ready.count_down();
      go.wait();
      body(lines);
    });
  }
  ready.wait();
  double start = BenchNow(), cpu = BenchProcessCpuNow();
  go.count_down();
  for (std::thread& thread : pool) thread.join();
  return {BenchNow() - start, true, BenchProcessCpuNow() - cpu};
}

std::string LogFile() {
  char path[260];
  LogFilePath(path, sizeof path, nullptr);
  return path;
}

BenchSample OursOnce(int threads, int lines) {
  unlink(LogFile().c_str());  // a fresh file; the log notices and opens it anew
  BenchSample s = TimeThreads(threads, lines, [](int n) {
    for (int i = 0; i < n; ++i) LogPrintf("%s", kMessage);
  });
  s.ok = EveryLineWhole(LogFile(), size_t(threads) * lines);
  return s;
}

std::string PlainLine() { return "[01.03.2021 14:05:09] " + std::string(kMessage) + "\r\n"; }

BenchSample HeldOpenOnce(int threads, int lines) {
  std::string path = BenchFolder() + "/plain.log", line = PlainLine();
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return {};
  std::atomic<bool> ok{true};
  BenchSample s = TimeThreads(threads, lines, [&](int n) {
    for (int i = 0; i < n; ++i) {
      if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ok = false;
    }
  });
  close(fd);
  s.ok = ok && EveryLineWhole(path, size_t(threads) * lines);
  return s;
}

BenchSample OpenCloseOnce(int threads, int lines) {
  std::string path = BenchFolder() + "/plain.log", line = PlainLine();
  unlink(path.c_str());
  std::atomic<bool> ok{true};
  BenchSample s = TimeThreads(threads, lines, [&](int n) {
    for (int i = 0; i < n; ++i) {
      int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ok = false;
      if (fd >= 0) close(fd);
    }
  });
  s.ok = ok && EveryLineWhole(path, size_t(threads) * lines);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (!BenchPinTwoCores()) return 1;
  int reps = BenchRepetitions(argc, argv, 7);
  int lines = BenchQuick(argc, argv) ? 8000 : 80000;  // in all, whatever the threads
  BenchFolder();
  // The log echoes every line to standard error when it has a console: kept, but sent
  // to /dev/null so that the terminal's speed does not enter the figures.
  int savedErr = dup(STDERR_FILENO);
  int devNull = open("/dev/null", O_WRONLY);
  gBenchErrors = fdopen(savedErr, "w");
  dup2(devNull, STDERR_FILENO);
  LogPrintf("%s", kMessage);  // sets the log up
  bool ok = true;
  // "--threads=N": only that many threads (for a look at one case).
  int only = 0;
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], "--threads=", 10) == 0) only = atoi(argv[i] + 10);
  for (int threads : {1, 8, 32}) {
    if (only && threads != only) continue;
    int perThread = lines / threads;
    std::string what = "log " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    // At least 0.8 times the held-open loop's line rate: wall time at most 1.25x.
    ok = BenchCompare(
             what + ": LogPrintf / append to a file held open", reps, BenchTarget{1.25, -1}, "s",
             [&] { return OursOnce(threads, perThread); }, [&] { return HeldOpenOnce(threads, perThread); }) &&
         ok;
    if (threads == 8) {
      // Keeping the file open must pay: faster than a file opened for every line.
      ok = BenchCompare(
               what + ": LogPrintf / open, append, close", reps, BenchTarget{1.0, -1}, "s",
               [&] { return OursOnce(threads, perThread); }, [&] { return OpenCloseOnce(threads, perThread); }) &&
           ok;
    }
  }
  dup2(savedErr, STDERR_FILENO);
  std::string cleanup = "rm -rf '" + BenchFolder() + "'";
  if (system(cleanup.c_str()) != 0) ok = false;
  return ok ? 0 : 1;
}
