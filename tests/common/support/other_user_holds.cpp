// Another user holding an flock on one of our files, for the tests of the locks that
// only this user's processes may take.
#include "tests/common/support/other_user_holds.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

pid_t OtherUserHolds(const std::string& path, int kind, uid_t user, unsigned seconds) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    alarm(seconds);
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || flock(fd, kind) != 0) _exit(3);
    (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte;
  bool holds = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!holds && child > 0) waitpid(child, nullptr, 0);
  return holds ? child : -1;
}

void OtherUserEnd(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}
