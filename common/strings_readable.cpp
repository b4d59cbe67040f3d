// Tests whether a text can be read without touching it directly: each piece is
// handed to the kernel (a write into a private pipe), which reports an unreadable
// address as an error instead of faulting, and the bytes are read back to find the
// terminator.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "common/strings.h"

int StrIsReadable(const char* text) {
  if (!text) return 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return 0;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  char chunk[4096];
  int readable = 0;
  const char* p = text;
  for (;;) {
    // Never let one piece cross a page boundary: a page is readable as a whole.
    size_t n = page - reinterpret_cast<uintptr_t>(p) % page;
    if (n > sizeof chunk) n = sizeof chunk;
    ssize_t written = write(fds[1], p, n);
    if (written <= 0) break;  // EFAULT: the piece is not readable
    ssize_t got = read(fds[0], chunk, static_cast<size_t>(written));
    if (got != written) break;
    if (memchr(chunk, 0, static_cast<size_t>(got))) {
      readable = 1;
      break;
    }
    p += got;
  }
  close(fds[0]);
  close(fds[1]);
  return readable;
}
