// Request input and answer output of the web-gateway tools.
#include "tools/cgiapps/common/cgi_io.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/strings.h"

void CgiDiscardInput() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

int CgiReadVariable(const char* name, char* buf, size_t size) {
  if (size > 0) buf[0] = '\0';
  const char* value = getenv(name);
  if (!value || !*value || size == 0) return 0;
  if (StrLCopy(buf, value, size) >= size) {
    buf[0] = '\0';
    return 0;
  }
  return 1;
}

int CgiWriteAnswer(const char* text) {
  size_t length = strlen(text);
  int ok = fwrite(text, 1, length, stdout) == length;
  return fflush(stdout) == 0 && ok;
}
