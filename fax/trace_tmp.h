/*
 * Threads record timed events in one shared fixed array; the dump prints them in milliseconds from
 * slot 0's time.
 */
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <sys/syscall.h>
#include <atomic>
/* Only the pointer what is kept, so its text must outlive the dump. */
struct TraceEv { double t; int tid; int page; const char* what; };
inline TraceEv g_trace[4096];
inline std::atomic<int> g_traceN{0};
inline double g_t0 = 0;
inline double TraceNow() { timespec ts; clock_gettime(CLOCK_MONOTONIC, &ts); return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6; }
inline void Trace(const char* what, int page) {
  int i = g_traceN++;
  /* The counter runs on past 4096: later events are dropped, and the dump clamps the count. */
  if (i < 4096) g_trace[i] = {TraceNow(), int(syscall(SYS_gettid)), page, what};
}
inline void TraceDump() {
  if (!getenv("ORVA_TRACE")) return;
  int n = g_traceN < 4096 ? g_traceN.load() : 4096;
  double t0 = n ? g_trace[0].t : 0;
  for (int i = 0; i < n; ++i) fprintf(stderr, "%8.2f %6d p%02d %s\n", g_trace[i].t - t0, g_trace[i].tid, g_trace[i].page, g_trace[i].what);
}
