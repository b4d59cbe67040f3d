// Folders of the running program, of a loaded library and of the product's
// application data. A module is named by an address inside it; its file comes from
// the dynamic linker's map, the program's own from /proc/self/exe.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "common/system.h"
#include "platform/folders.h"
#include "platform/last_error.h"

namespace {

// The absolute path of the module's file into path; 0 when it cannot be had.
int ModulePath(ModuleHandle module, std::string* path) {
  if (module) {
    Dl_info info;
    struct link_map* map = nullptr;
    if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) {
      PlatformSetLastError(kErrorModNotFound);
      return 0;
    }
    // The program itself has an empty name in the linker's map.
    if (map->l_name && map->l_name[0]) {
      char resolved[PATH_MAX];
      *path = realpath(map->l_name, resolved) ? resolved : map->l_name;
      return 1;
    }
  }
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  path->assign(exe, static_cast<size_t>(n));
  return 1;
}

// Copies text into buf when it fits whole; else empties buf and gives 0.
int CopyWhole(const std::string& text, char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  if (text.size() + 1 > size) {
    buf[0] = 0;
    PlatformSetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  StrLCopy(buf, text.c_str(), size);
  return 1;
}

// Creates folder and every missing parent (mode 0755 before the umask).
int CreateFolderPath(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : 0;
  size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !CreateFolderPath(folder.substr(0, slash))) return 0;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  return 1;
}

}  // namespace

int ModuleFolder(ModuleHandle module, char* buf, size_t size) {
  std::string path;
  if (!ModulePath(module, &path)) {
    if (buf && size) buf[0] = 0;
    return 0;
  }
  return CopyWhole(path.substr(0, path.find_last_of('/') + 1), buf, size);
}

int ModuleFileName(ModuleHandle module, char* buf, size_t size) {
  std::string path;
  if (!ModulePath(module, &path)) {
    if (buf && size) buf[0] = 0;
    return 0;
  }
  return CopyWhole(path.substr(path.find_last_of('/') + 1), buf, size);
}

int AppDataFolder(char* buf, size_t size, int mode) {
  if (!buf || size == 0) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  if (mode == 0) mode = LogGetMode();
  char folder[PATH_MAX];
  int found = mode == AppDataModeUser ? PlatformUserAppDataFolder(folder, sizeof folder)
                                      : PlatformCommonAppDataFolder(folder, sizeof folder);
  if (!found || !CreateFolderPath(folder)) {
    buf[0] = 0;
    return 0;
  }
  std::string withSlash(folder);
  if (withSlash.back() != '/') withSlash += '/';
  return CopyWhole(withSlash, buf, size);
}

int CommonAppDataFolder(char* buf, size_t size) { return AppDataFolder(buf, size, AppDataModeCommon); }

int UserStateFolder(char* buf, size_t size) {
  if (!buf || size == 0) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  char folder[PATH_MAX];
  if (!PlatformUserStateFolder(folder, sizeof folder) || !CreateFolderPath(folder)) {
    buf[0] = 0;
    return 0;
  }
  std::string withSlash(folder);
  if (withSlash.back() != '/') withSlash += '/';
  return CopyWhole(withSlash, buf, size);
}
