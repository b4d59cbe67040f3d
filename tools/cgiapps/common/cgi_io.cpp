// Request input and answer output of the web-gateway tools.
#include "tools/cgiapps/common/cgi_io.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/strings.h"

namespace {

// Finds request values in the environment under either case of their name, hands them over whole
// or not at all, and writes the answers.
std::string WithCase(const char* name, bool upper) {
  std::string out(name);
  for (char& ch : out) {
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace

void CgiDiscardInput() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    // A read interrupted by a signal took no bytes, so it is repeated; other errors end the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

const char* CgiVariableValue(const char* name) {
  const char* value = getenv(WithCase(name, false).c_str());
  return value ? value : getenv(WithCase(name, true).c_str());
}

int CgiReadVariable(const char* name, char* buf, size_t size) {
  if (size > 0) buf[0] = '\0';
  const char* value = CgiVariableValue(name);
  if (!value || !*value || size == 0) return 0;
  // A result of size or more means the value was cut: with size 4, "abc" gives 3 and is kept,
  // "abcd" gives 4 and is dropped.
  if (StrLCopy(buf, value, size) >= size) {
    buf[0] = '\0';
    return 0;
  }
  return 1;
}

int CgiHasControlByte(const char* text) {
  // Read as unsigned: where char is signed, a byte such as 0xFC would be negative and pass for a
  // control byte.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x20 || *p == 0x7F) return 1;
  }
  return 0;
}

int CgiWriteAnswer(const char* text) {
  size_t length = strlen(text);
  int ok = fwrite(text, 1, length, stdout) == length;
  return fflush(stdout) == 0 && ok;
}
