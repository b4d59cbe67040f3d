// The termination handler of brenwick: only async-signal-safe calls (kill, waitpid,
// unlink, the end by the signal).
#include "tools/cgiapps/brenwick/speech_termination.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/process_group.h"

namespace {

// The noted process and file path are kept in globals because a signal handler receives only the
// signal number; the handler clears both away before ending the process.
volatile sig_atomic_t gAdapter = 0;
volatile sig_atomic_t gHasTempFile = 0;
char gTempFile[PATH_MAX];

void OnEndingSignal(int signal) {
  pid_t adapter = gAdapter;
  if (adapter > 0) {
    // The negative id addresses the whole process group, so processes the adapter started in it
    // die too.
    kill(-adapter, SIGKILL);
    while (waitpid(adapter, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (gHasTempFile) unlink(gTempFile);
  ProcessEndBySignal(signal);
}

}  // namespace

void SpeechCatchTermination() { ProcessCatchEndingSignals(OnEndingSignal); }

void SpeechNoteAdapterProcess(pid_t child) { gAdapter = child; }

void SpeechNoteTempFile(const char* path) {
  // Lowered before the copy and raised after it: the handler must not unlink a half-written path.
  gHasTempFile = 0;
  if (path && strlen(path) < sizeof gTempFile) {
    memcpy(gTempFile, path, strlen(path) + 1);
    gHasTempFile = 1;
  }
}
