// Regular files opened without ever waiting at the open: O_NONBLOCK keeps a FIFO
// without a writer (or reader) from holding the open, and the type is checked on the
// open descriptor, so nothing swapped in between a check and the open is used.
#include "platform/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/last_error.h"

namespace {

// The one open behind every routine here: flags plus O_NONBLOCK and O_NOCTTY.
int OpenRegular(const char* path, int flags, mode_t mode, struct stat* st) {
  if (!path) {
    errno = EINVAL;
    PlatformSetLastError(kErrorInvalidParameter);
    return -1;
  }
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    PlatformSetLastErrorFromErrno();
    return -1;
  }
  struct stat own;
  struct stat* info = st ? st : &own;
  if (fstat(fd, info) != 0) {
    int saved = errno;
    PlatformSetLastErrorFromErrno();
    close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(info->st_mode)) {
    close(fd);
    errno = S_ISDIR(info->st_mode) ? EISDIR : EACCES;
    PlatformSetLastError(kErrorAccessDenied);
    return -1;
  }
  // F_SETFL takes only the status flags (append, direct, no-atime, async) from its
  // argument, so the open's own flags without O_NONBLOCK need no F_GETFL first.
  if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int saved = errno;
    PlatformSetLastErrorFromErrno();
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

FILE* StreamOf(int fd, const char* streamMode) {
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, streamMode);
  if (!stream) {
    int saved = errno;
    PlatformSetLastErrorFromErrno();
    close(fd);
    errno = saved;
  }
  return stream;
}

}  // namespace

int PlatformOpenRegularFile(const char* path, struct stat* st) {
  return OpenRegular(path, O_RDONLY | O_CLOEXEC, 0, st);
}

FILE* PlatformOpenRegularStream(const char* path) { return StreamOf(PlatformOpenRegularFile(path, nullptr), "rb"); }

int PlatformOpenRegularNoFollow(const char* path, int flags, mode_t mode, struct stat* st) {
  return OpenRegular(path, flags | O_NOFOLLOW, mode, st);
}

FILE* PlatformOpenRegularNoFollowStream(const char* path, int flags, mode_t mode, const char* streamMode) {
  return StreamOf(PlatformOpenRegularNoFollow(path, flags, mode, nullptr), streamMode);
}
