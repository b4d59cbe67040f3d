// Ending owned children: a child dies with its parent (PR_SET_PDEATHSIG), and a
// child's process group is killed before its leader is reaped. Ending by a signal.
#include "common/process_group.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

int ProcessDieWithParent(int signal, pid_t parent, int ownGroup) {
  if (ownGroup) setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, signal);
  // The parent may have ended before the request above: then no signal comes.
  return getppid() == parent ? 1 : 0;
}

int ProcessEndGroup(pid_t leader, int* status) {
  if (leader <= 0) return 0;
  // Only a child that is not reaped yet: its id, and its group's, are still its own.
  siginfo_t info;
  if (waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return 0;
  kill(-leader, SIGKILL);
  int waitStatus = 0;
  pid_t reaped;
  while ((reaped = waitpid(leader, &waitStatus, 0)) < 0 && errno == EINTR) {
  }
  if (reaped != leader) return 0;
  if (status) *status = waitStatus;
  return 1;
}

void ProcessCatchEndingSignals(void (*handler)(int)) {
  static const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kEndingSignals) sigaction(signal, &action, nullptr);
}

void ProcessEndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}
