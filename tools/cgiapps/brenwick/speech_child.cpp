// The child that runs the speech adapter and the parent's bounded wait for its report
// on a pipe.
#include "tools/cgiapps/brenwick/speech_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <initializer_list>

#include "common/process_group.h"
#include "common/strings.h"
#include "platform/clock.h"
#include "tools/cgiapps/brenwick/speech_adapter.h"
#include "tools/cgiapps/brenwick/speech_group_keep.h"
#include "tools/cgiapps/brenwick/speech_group_watcher.h"
#include "tools/cgiapps/brenwick/speech_termination.h"

namespace {

// In the child: the whole life of the adapter, then the report.
[[noreturn]] void RunAdapter(const char* text, const char* path, int reportFd, pid_t parent) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
  if (!ProcessDieWithParent(SIGKILL, parent, 1)) _exit(1);
  // What the adapter starts stays in the group, even one that would start a session.
  SpeechKeepInGroup();
  // Nothing the adapter starts may hold brenwick's answer (or its error stream) open
  // past brenwick's end, and nothing it prints may mix into the answer.
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) _exit(1);
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, stream);
  close(null);
  SpeechOutcome outcome;
  if (!LoadSpeechAdapter()) {
    outcome.kind = kSpeechNotBound;
    StrLCopy(outcome.error, SpeechAdapterError(), sizeof outcome.error);
  } else if (SpeechAdapterOutput(text, path)) {
    outcome.kind = kSpeechSpoken;
    outcome.format = SpeechAdapterAudiotype();
  }
  ReleaseSpeechAdapter();
  ssize_t written;
  while ((written = write(reportFd, &outcome, sizeof outcome)) < 0 && errno == EINTR) {
  }
  _exit(0);
}

// Reads the child's report, up to the deadline. 1 with it read whole; 0 when the child
// ended without it; -1 when the time ran out.
int ReadReport(int fd, uint64_t deadline, SpeechOutcome* outcome) {
  char* into = reinterpret_cast<char*>(outcome);
  size_t got = 0;
  while (got < sizeof *outcome) {
    uint64_t now = PlatformTickMs();
    if (now >= deadline) return -1;
    struct pollfd wait = {fd, POLLIN, 0};
    uint64_t left = deadline - now;
    int ready = poll(&wait, 1, left > 60000 ? 60000 : static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return 0;
    if (ready <= 0) continue;
    ssize_t n = read(fd, into + got, sizeof *outcome - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    got += static_cast<size_t>(n);
  }
  return 1;
}

}  // namespace

SpeechOutcome SpeakInChildProcess(const char* text, const char* path, uint32_t timeoutMs) {
  SpeechOutcome outcome;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return outcome;
  const uint64_t deadline = PlatformTickMs() + timeoutMs;
  const pid_t parent = getpid();
  fflush(nullptr);  // nothing buffered is written twice
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    RunAdapter(text, path, report[1], parent);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return outcome;
  }
  SpeechNoteAdapterProcess(child);
  pid_t watcher = -1;
  int lifeFd = -1;
  const bool watched = SpeechWatchGroup(child, &watcher, &lifeFd);
  int read = ReadReport(report[0], deadline, &outcome);
  close(report[0]);
  // Whatever the adapter left running ends with it; a termination meanwhile waits, so
  // that it never names a reaped child.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &before);
  ProcessEndGroup(child, nullptr);
  if (watched) SpeechEndGroupWatch(watcher, lifeFd);
  SpeechNoteAdapterProcess(0);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (read < 0) {
    outcome = SpeechOutcome();
    outcome.kind = kSpeechTimedOut;
  } else if (read == 0) {
    outcome = SpeechOutcome();
  }
  outcome.error[sizeof outcome.error - 1] = '\0';
  return outcome;
}
