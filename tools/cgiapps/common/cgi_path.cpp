// Path values of a request: refused when a ".." step would lead out of their folder;
// uploads only as regular files.
#include "tools/cgiapps/common/cgi_path.h"

#include <string.h>
#include <sys/stat.h>

#include "tools/cgiapps/common/cgi_io.h"

namespace {

bool IsSeparator(char ch) { return ch == '/' || ch == '\\'; }

}  // namespace

int CgiPathClimbsOut(const char* path) {
  const char* step = path;
  for (const char* p = path;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (p - step == 2 && step[0] == '.' && step[1] == '.') return 1;
      if (*p == '\0') return 0;
      step = p + 1;
    }
  }
}

int CgiReadPathVariable(const char* name, char* buf, size_t size) {
  if (!CgiReadVariable(name, buf, size)) return 0;
  if (CgiPathClimbsOut(buf)) {
    buf[0] = '\0';
    return 0;
  }
  return 1;
}

int CgiPathIsRegularFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
