// The termination handler of pirsak: only async-signal-safe calls (unlink, the end by
// the signal) and flags.
#include "tools/cgiapps/pirsak/pirsak_termination.h"

#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "common/process_group.h"

namespace {

volatile sig_atomic_t gRequested = 0;
volatile sig_atomic_t gJobInFlight = 0;
volatile sig_atomic_t gHasLockFile = 0;
char gLockFile[PATH_MAX];

[[noreturn]] void EndBy(int signal) {
  if (gHasLockFile) unlink(gLockFile);
  ProcessEndBySignal(signal);
}

void OnEndingSignal(int signal) {
  if (!gJobInFlight) EndBy(signal);
  gRequested = signal;
}

}  // namespace

void PirsakCatchTermination() { ProcessCatchEndingSignals(OnEndingSignal); }

void PirsakNoteJobInFlight(int running) {
  gJobInFlight = running;
  // A signal that came while the job was in flight is taken up by the run itself.
}

void PirsakNoteLockFile(const char* path) {
  gHasLockFile = 0;
  if (path && strlen(path) < sizeof gLockFile) {
    memcpy(gLockFile, path, strlen(path) + 1);
    gHasLockFile = 1;
  }
}

int PirsakTerminationRequested() { return gRequested != 0; }

void PirsakEndByTermination() { EndBy(gRequested ? gRequested : SIGTERM); }
