// Interleaved comparison of ours against a peer for the bench programs: repetitions
// alternate ours and the peer (half of them peer first), each measured (wall and CPU
// time) and verified by its caller, and the result is one RATIO line as
// bench/run-all.sh reads it. Also: pinning the bench to two cores, and timing a program
// as a fresh process (its CPU time and peak memory from wait4).
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

// CPU seconds of the whole process (every thread), user and system.
inline double BenchProcessCpuNow() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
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

// One measured repetition: its value (wall seconds, MiB, ...), whether its output was
// right, and its CPU seconds (negative: not measured).
struct BenchSample {
  double value = 0;
  bool ok = false;
  double cpu = -1;
};

// Targets of a comparison: the largest ratio ours / peer that meets it, for the wall
// time and for the CPU time (negative: none on that measure).
struct BenchTarget {
  double wall = -1;
  double cpu = -1;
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

// Prints the RATIO line of wall and CPU times of interleaved repetitions:
// RATIO2 name, wall median/min/max, CPU median/min/max, both targets ("-": none), our
// and the peer's median wall and CPU seconds, unit.
inline void BenchPrintWallCpu(const std::string& name, const std::vector<BenchSample>& ours,
                              const std::vector<BenchSample>& peer, BenchTarget target) {
  std::vector<double> wall, cpu, oursWall, peerWall, oursCpu, peerCpu;
  for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) {
    wall.push_back(peer[i].value > 0 ? ours[i].value / peer[i].value : 0);
    cpu.push_back(peer[i].cpu > 0 ? ours[i].cpu / peer[i].cpu : 0);
    oursWall.push_back(ours[i].value);
    peerWall.push_back(peer[i].value);
    oursCpu.push_back(ours[i].cpu);
    peerCpu.push_back(peer[i].cpu);
  }
  if (wall.empty()) wall.push_back(0), cpu.push_back(0);
  auto text = [](double t, char* out, size_t size) {
    if (t < 0) snprintf(out, size, "-");
    else snprintf(out, size, "%.3f", t);
  };
  char wallTarget[32], cpuTarget[32];
  text(target.wall, wallTarget, sizeof wallTarget);
  text(target.cpu, cpuTarget, sizeof cpuTarget);
  printf("RATIO2\t%s\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%s\t%s\t%.6g\t%.6g\t%.6g\t%.6g\ts\n", name.c_str(),
         BenchMedian(wall), *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()),
         BenchMedian(cpu), *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()),
         wallTarget, cpuTarget, BenchMedian(oursWall), BenchMedian(peerWall), BenchMedian(oursCpu),
         BenchMedian(peerCpu));
  fflush(stdout);
}

// Runs reps interleaved repetitions of ours and peer, half of them peer first, into *a
// and *b. A wrong output is reported under the comparison's name; false when any
// repetition of either side was wrong.
inline bool BenchInterleave(const std::string& name, int reps, const std::function<BenchSample()>& ours,
                            const std::function<BenchSample()>& peer, std::vector<BenchSample>* a,
                            std::vector<BenchSample>* b) {
  bool ok = true;
  for (int r = 0; r < reps; ++r) {
    BenchSample x, y;
    if (r % 2 == 0) {
      x = ours();
      y = peer();
    } else {
      y = peer();
      x = ours();
    }
    if (!x.ok) fprintf(gBenchErrors, "%s: our output is wrong (repetition %d)\n", name.c_str(), r + 1);
    if (!y.ok) fprintf(gBenchErrors, "%s: the peer's output is wrong (repetition %d)\n", name.c_str(), r + 1);
    ok = ok && x.ok && y.ok;
    a->push_back(x);
    b->push_back(y);
  }
  return ok;
}

// Runs reps interleaved repetitions of ours and peer, half of them peer first, and
// prints the RATIO line: of wall and CPU time when every sample carries its CPU time,
// else of the value alone (against target.wall). A wrong output is reported under the
// comparison's name; the result is false when any repetition of either side was wrong.
inline bool BenchCompare(const std::string& name, int reps, BenchTarget target, const char* unit,
                         const std::function<BenchSample()>& ours, const std::function<BenchSample()>& peer) {
  std::vector<BenchSample> a, b;
  const bool ok = BenchInterleave(name, reps, ours, peer, &a, &b);
  bool withCpu = true;
  for (size_t i = 0; i < a.size(); ++i) withCpu = withCpu && a[i].cpu >= 0 && b[i].cpu >= 0;
  if (withCpu) {
    BenchPrintWallCpu(name, a, b, target);
  } else {
    std::vector<double> va, vb;
    for (size_t i = 0; i < a.size(); ++i) va.push_back(a[i].value), vb.push_back(b[i].value);
    BenchPrintRatio(name, va, vb, target.wall, unit);
  }
  return ok;
}

// The same with one target on the value (the wall time when CPU is measured too).
inline bool BenchCompare(const std::string& name, int reps, double target, const char* unit,
                         const std::function<BenchSample()>& ours, const std::function<BenchSample()>& peer) {
  return BenchCompare(name, reps, BenchTarget{target, -1}, unit, ours, peer);
}

// The same, with samples of wall and CPU seconds, as two RATIO lines: "<name>, wall"
// and "<name>, CPU" (milliseconds), the target on both.
inline bool BenchCompareWallAndCpu(const std::string& name, int reps, double target,
                                   const std::function<BenchSample()>& ours, const std::function<BenchSample()>& peer) {
  std::vector<BenchSample> a, b;
  const bool ok = BenchInterleave(name, reps, ours, peer, &a, &b);
  std::vector<double> oursWall, peerWall, oursCpu, peerCpu;
  for (size_t i = 0; i < a.size(); ++i) {
    oursWall.push_back(a[i].value * 1000);
    peerWall.push_back(b[i].value * 1000);
    oursCpu.push_back(a[i].cpu * 1000);
    peerCpu.push_back(b[i].cpu * 1000);
  }
  BenchPrintRatio(name + ", wall", oursWall, peerWall, target, "ms");
  BenchPrintRatio(name + ", CPU", oursCpu, peerCpu, target, "ms");
  return ok;
}

// Times body in this process: wall seconds and the process's CPU seconds (all its
// threads); ok is body's result.
inline BenchSample BenchTimeInProcess(const std::function<bool()>& body) {
  double wall = BenchNow(), cpu = BenchProcessCpuNow();
  bool ok = body();
  return {BenchNow() - wall, ok, BenchProcessCpuNow() - cpu};
}

// One run of a program as a fresh process.
struct BenchProcess {
  bool ok = false;    // started and exited with 0
  double wall = 0;    // seconds from the start to its end
  double cpu = 0;     // its user and system seconds (wait4)
  long peakKiB = 0;   // its largest resident size (wait4; see BenchPeakMiB)
};

// Starts argv[0] (looked up in PATH) as a new process with standard input from inPath
// (or /dev/null), standard output into outPath (or /dev/null; with out given, read into
// *out instead) and standard error on /dev/null; env null: this process's environment.
// Waits for it.
inline BenchProcess BenchRunProcess(const std::vector<std::string>& argv, const std::vector<std::string>* env = nullptr,
                                    const std::string& outPath = "", const std::string& inPath = "",
                                    std::string* out = nullptr) {
  extern char** environ;
  BenchProcess result;
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (env) {
    for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.empty() ? "/dev/null" : inPath.c_str(), O_RDONLY,
                                   0);
  int pipeFds[2] = {-1, -1};
  if (out) {
    out->clear();
    if (pipe(pipeFds) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return result;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  double start = BenchNow();
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    close(pipeFds[1]);
    if (rc == 0) {
      char buf[4096];
      ssize_t n;
      while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
    }
    close(pipeFds[0]);
  }
  if (rc != 0) return result;
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  pid_t waited;
  while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  result.wall = BenchNow() - start;
  if (waited != pid) return result;
  result.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  result.peakKiB = usage.ru_maxrss;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// The peak resident size (MiB) of one run of argv under GNU time, whose report goes to
// reportPath; -1 when the run fails. (A program started straight from the bench would
// be charged the bench's own size: the kernel keeps the largest size a process had,
// also before its exec.)
inline double BenchPeakMiB(const std::vector<std::string>& argv, const std::string& reportPath) {
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", reportPath};
  timed.insert(timed.end(), argv.begin(), argv.end());
  if (!BenchRunProcess(timed).ok) return -1;
  FILE* f = fopen(reportPath.c_str(), "r");
  if (!f) return -1;
  double kib = -1;
  if (fscanf(f, "%lf", &kib) != 1) kib = -1;
  fclose(f);
  return kib < 0 ? -1 : kib / 1024.0;
}

// Keeps this process (and the programs it starts) on two cores: those that
// ORVA_BENCH_CPUS names ("6,7", as bench/run-all.sh sets it), else the two last cores
// it may run on. A process already held to two cores or fewer (taskset) stays as it
// is. Prints the cores; false when the affinity cannot be set.
inline bool BenchPinTwoCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  const char* named = getenv("ORVA_BENCH_CPUS");
  if (named && *named) {
    for (const char* p = named; *p;) {
      char* end;
      long cpu = strtol(p, &end, 10);
      if (end == p || cpu < 0 || cpu >= CPU_SETSIZE) return false;
      CPU_SET(static_cast<int>(cpu), &chosen);
      p = *end == ',' ? end + 1 : end;
      if (*end && *end != ',') return false;
    }
  } else if (CPU_COUNT(&allowed) <= 2) {
    chosen = allowed;
  } else {
    int picked = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && picked < 2; --cpu) {
      if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &chosen), ++picked;
    }
  }
  if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) return false;
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &chosen)) list += (list.empty() ? "" : ",") + std::to_string(cpu);
  }
  printf("cores: %s\n", list.c_str());
  fflush(stdout);
  return true;
}
