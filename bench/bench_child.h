// Fresh processes for the fax benches: the bench pins itself (and so every child it
// starts) to two cores, starts a program as a new process and takes its wall time and
// its CPU time (user + system from wait4) and its output; the RATIO lines of such runs
// come in pairs, wall and CPU, each ours / peer over interleaved repetitions.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_ratio.h"

extern char** environ;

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

// One child run: wall seconds, CPU seconds (user + system), exit status and what it
// printed on standard output.
struct BenchChild {
  double wall = 0, cpu = 0;
  long peakKiB = 0;
  bool ok = false;
  std::string out;
};

// Runs argv[0] (searched in PATH) to its end with standard error sent away.
inline BenchChild BenchRunChild(const std::vector<std::string>& argv) {
  BenchChild run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const double start = BenchNow();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return run;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) run.out.append(buf, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wall = BenchNow() - start;
  run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Wall and CPU seconds of one side in one repetition.
struct BenchCost {
  double wall = 0, cpu = 0;
  bool ok = false;
};

// reps interleaved repetitions of ours and the peer, the peer first in every other one;
// prints "<name>, wall" and "<name>, CPU" RATIO lines (milliseconds) with the target on
// both. False when any output was wrong.
template <class OursFn, class PeerFn>
bool BenchCompareCosts(const std::string& name, int reps, double target, OursFn&& ours, PeerFn&& peer) {
  std::vector<double> oursWall, peerWall, oursCpu, peerCpu;
  bool ok = true;
  for (int r = 0; r < reps; ++r) {
    BenchCost a, b;
    if (r % 2 == 0) {
      a = ours();
      b = peer();
    } else {
      b = peer();
      a = ours();
    }
    if (!a.ok) fprintf(gBenchErrors, "%s: our output is wrong (repetition %d)\n", name.c_str(), r + 1);
    if (!b.ok) fprintf(gBenchErrors, "%s: the peer's output is wrong (repetition %d)\n", name.c_str(), r + 1);
    ok = ok && a.ok && b.ok;
    oursWall.push_back(a.wall * 1000);
    peerWall.push_back(b.wall * 1000);
    oursCpu.push_back(a.cpu * 1000);
    peerCpu.push_back(b.cpu * 1000);
  }
  BenchPrintRatio(name + ", wall", oursWall, peerWall, target, "ms");
  BenchPrintRatio(name + ", CPU", oursCpu, peerCpu, target, "ms");
  return ok;
}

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
