// The lock file beside a guarded file and the bounded wait for it. The wait polls with
// a short sleep instead of blocking in the kernel: flock has no time-out of its own.
#include "common/owner_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

constexpr long kPollNs = 1000000;  // 1 ms between tries

}  // namespace

uint64_t OwnerLockNowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
}

int OwnerLockTake(int fd, int operation, uint32_t waitMs) {
  if (fd < 0) return 0;
  const uint64_t start = OwnerLockNowMs();
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || OwnerLockNowMs() - start >= waitMs) return 0;
    struct timespec pause = {0, kPollNs};
    nanosleep(&pause, nullptr);
  }
}

void OwnerLockSleepMs(uint32_t ms) {
  struct timespec pause = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}
