// Peak memory of a piece of work, measured in a forked child: the child reads its own
// resident size when it starts and its high-water mark when the work is done, and
// sends the difference back through a pipe.
#include "tests/fax/support/child_memory.h"

#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), 0 when missing.
long StatusKiB(const char* field) {
  long kib = 0;
  if (FILE* f = fopen("/proc/self/status", "r")) {
    char line[256], format[64];
    snprintf(format, sizeof format, "%s %%ld", field);
    while (fgets(line, sizeof line, f))
      if (sscanf(line, format, &kib) == 1) break;
    fclose(f);
  }
  return kib;
}

}  // namespace

long ResidentKiB() { return StatusKiB("VmRSS:"); }

ChildRun RunInChild(const std::function<int()>& body, long limitMiB) {
  fflush(stdout);
  fflush(stderr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (limitMiB > 0) {
      rlimit limit{rlim_t(limitMiB) << 20, rlim_t(limitMiB) << 20};
      setrlimit(RLIMIT_AS, &limit);
    }
    // What the child holds of the parent's pages when it starts is not the work's.
    const long startKiB = ResidentKiB();
    const int rc = body();
    const long added = StatusKiB("VmHWM:") - startKiB;
    if (write(fds[1], &added, sizeof added) != sizeof added) _exit(125);
    _exit(rc);
  }
  close(fds[1]);
  ChildRun run;
  long added = 0;
  if (pid > 0 && read(fds[0], &added, sizeof added) == sizeof added) run.addedKiB = added;
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}
