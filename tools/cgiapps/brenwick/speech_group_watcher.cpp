// The watcher of the adapter's process group: it keeps nothing of brenwick's open but
// its end of the pipe, so that it never holds brenwick's answer open itself.
#include "tools/cgiapps/brenwick/speech_group_watcher.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

namespace {

// Only the pipe stays open: standard streams go nowhere, every other descriptor closes.
void KeepOnly(int fd) {
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, stream);
  }
  if (fd > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, static_cast<unsigned>(fd) - 1, 0);
  close_range(static_cast<unsigned>(fd) + 1, UINT_MAX, 0);
}

// In the watcher: joins the group, waits until the last writer of the pipe (brenwick)
// is gone, then kills the whole group, itself with it.
[[noreturn]] void Watch(pid_t leader, int readFd) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setpgid(0, leader) != 0) _exit(1);
  KeepOnly(readFd);
  char byte;
  while (read(readFd, &byte, 1) < 0 && errno == EINTR) {
  }
  kill(0, SIGKILL);
  _exit(1);
}

}  // namespace

int SpeechWatchGroup(pid_t leader, pid_t* watcher, int* lifeFd) {
  int life[2];
  if (pipe2(life, O_CLOEXEC) != 0) return 0;
  // The group exists before the watcher joins it, whichever side runs first.
  setpgid(leader, leader);
  pid_t pid = fork();
  if (pid == 0) {
    close(life[1]);
    Watch(leader, life[0]);
  }
  close(life[0]);
  // Here as well: the watcher is in the group before the group can be ended.
  if (pid > 0) setpgid(pid, leader);
  if (pid < 0) {
    close(life[1]);
    return 0;
  }
  *watcher = pid;
  *lifeFd = life[1];
  return 1;
}

void SpeechEndGroupWatch(pid_t watcher, int lifeFd) {
  close(lifeFd);
  while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
  }
}
