// Tests whether a text can be read without faulting: the first byte of each page the
// text touches is handed to the kernel (a write into a private pipe), which reports an
// unreadable address as an error instead of faulting; a page that passes is readable
// as a whole and is then searched for the terminator directly.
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
  int readable = 0;
  const char* p = text;
  for (;;) {
    char probe;
    if (write(fds[1], p, 1) != 1 || read(fds[0], &probe, 1) != 1) break;  // EFAULT: unreadable
    size_t restOfPage = page - reinterpret_cast<uintptr_t>(p) % page;
    size_t n = strnlen(p, restOfPage);
    if (n < restOfPage) {
      readable = 1;
      break;
    }
    p += restOfPage;
  }
  close(fds[0]);
  close(fds[1]);
  return readable;
}
