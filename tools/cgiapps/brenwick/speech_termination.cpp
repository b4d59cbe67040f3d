// The termination handler of brenwick: only async-signal-safe calls (kill, waitpid,
// unlink, signal, raise).
#include "tools/cgiapps/brenwick/speech_termination.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t gAdapter = 0;
volatile sig_atomic_t gHasTempFile = 0;
char gTempFile[PATH_MAX];

void OnEndingSignal(int signal) {
  pid_t adapter = gAdapter;
  if (adapter > 0) {
    kill(-adapter, SIGKILL);
    while (waitpid(adapter, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (gHasTempFile) unlink(gTempFile);
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void SpeechCatchTermination() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kEndingSignals) sigaction(signal, &action, nullptr);
}

void SpeechNoteAdapterProcess(pid_t child) { gAdapter = child; }

void SpeechNoteTempFile(const char* path) {
  gHasTempFile = 0;
  if (path && strlen(path) < sizeof gTempFile) {
    memcpy(gTempFile, path, strlen(path) + 1);
    gHasTempFile = 1;
  }
}
