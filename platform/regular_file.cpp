// Regular files opened for reading without ever waiting at the open: O_NONBLOCK keeps a
// FIFO without a writer from holding the open, and the type is checked on the open
// descriptor, so nothing swapped in between a check and the open is read.
#include "platform/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/last_error.h"

int PlatformOpenRegularFile(const char* path, struct stat* st) {
  if (!path) {
    PlatformSetLastError(kErrorInvalidParameter);
    return -1;
  }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    PlatformSetLastErrorFromErrno();
    return -1;
  }
  struct stat own;
  struct stat* info = st ? st : &own;
  if (fstat(fd, info) != 0) {
    PlatformSetLastErrorFromErrno();
    close(fd);
    return -1;
  }
  if (!S_ISREG(info->st_mode)) {
    PlatformSetLastError(kErrorAccessDenied);
    close(fd);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    PlatformSetLastErrorFromErrno();
    close(fd);
    return -1;
  }
  return fd;
}

FILE* PlatformOpenRegularStream(const char* path) {
  int fd = PlatformOpenRegularFile(path, nullptr);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "rb");
  if (!stream) {
    PlatformSetLastErrorFromErrno();
    close(fd);
  }
  return stream;
}
