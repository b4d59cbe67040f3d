// The parts of a path: its file name, its extension (in the last component only), and
// the path behind the running program's folder.
#include <limits.h>
#include <string.h>

#include <mutex>

#include "common/files.h"
#include "common/strings.h"
#include "common/system.h"

namespace {
std::once_flag gProgramFolderOnce;
char gProgramFolder[PATH_MAX];
size_t gProgramFolderLength = 0;
}  // namespace

char* PathGetFileName(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return const_cast<char*>(name);
}

char* PathGetExtension(const char* text) {
  if (!text) return nullptr;
  char* dot = strrchr(PathGetFileName(text), '.');
  return dot ? dot + 1 : nullptr;
}

const char* PathStripProgramFolder(const char* path) {
  if (!path) return path;
  std::call_once(gProgramFolderOnce, [] {
    if (ModuleFolder(nullptr, gProgramFolder, sizeof gProgramFolder)) gProgramFolderLength = strlen(gProgramFolder);
  });
  if (gProgramFolderLength && StrStartsWithNoCase(path, gProgramFolder)) return path + gProgramFolderLength;
  return path;
}
