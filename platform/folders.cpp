// The folder overrides: environment first, then the Linux default.
#include "platform/folders.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/last_error.h"
#include "platform/own_place.h"

namespace {

// Works out the folders for data, state and temporary files from the environment or fixed
// defaults, and prepares folders that only this user may write to. The path functions choose a
// base, add a subfolder where needed and hand the result to one common writer, which trims it and
// checks the buffer size. Apart from PlatformMakeOwnedFolder, the code here creates nothing
// itself; private and runtime folders are delegated to the own_place routines. A variable set to
// an empty string counts as unset.
const char* NonEmptyEnv(const char* name) {
  const char* v = getenv(name);
  return (v && *v) ? v : nullptr;
}

// Copies folder without trailing '/' (a lone "/" stays) into buf.
int WriteFolder(char* buf, size_t size, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!buf || size == 0) return 0;
  // The terminator needs its own byte: "/tmp" fits a buffer of 5 but not of 4.
  if (folder.empty() || folder.size() + 1 > size) {
    buf[0] = 0;
    PlatformSetLastError(folder.empty() ? kErrorPathNotFound : kErrorInsufficientBuffer);
    return 0;
  }
  memcpy(buf, folder.c_str(), folder.size() + 1);
  return 1;
}

}  // namespace

int PlatformCommonAppDataFolder(char* buf, size_t size) {
  const char* v = NonEmptyEnv("ORVA_COMMON_APPDATA");
  return WriteFolder(buf, size, v ? v : "/var/lib/TELMORA");
}

int PlatformUserAppDataFolder(char* buf, size_t size) {
  std::string base;
  if (const char* x = NonEmptyEnv("XDG_DATA_HOME")) {
    base = x;
  } else if (const char* h = NonEmptyEnv("HOME")) {
    base = std::string(h) + "/.local/share";
  } else {
    base = "/tmp";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The base lost its trailing slashes first, so "/data//" gives "/data/TELMORA".
  return WriteFolder(buf, size, base + "/TELMORA");
}

// With neither variable set this does not go to /tmp as the user data folder does, and the runtime
// folder is returned without the TELMORA part.
int PlatformUserStateFolder(char* buf, size_t size) {
  std::string base;
  if (const char* x = NonEmptyEnv("XDG_STATE_HOME")) {
    base = x;
  } else if (const char* h = NonEmptyEnv("HOME")) {
    base = std::string(h) + "/.local/state";
  } else {
    return PlatformRuntimeFolder(buf, size);  // per-user and ours, checked there
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return WriteFolder(buf, size, base + "/TELMORA");
}

int PlatformTempFolder(char* buf, size_t size) {
  const char* v = NonEmptyEnv("TMPDIR");
  return WriteFolder(buf, size, v ? v : "/tmp");
}

int PlatformRuntimeFolder(char* buf, size_t size) { return OwnPlaceRuntimeFolder(buf, size); }

int PlatformMakeOwnedFolder(const char* folder) {
  if (!folder || !*folder) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::string name = folder;  // without a trailing '/', which would make lstat follow a link
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const char* path = name.c_str();
  // Makes only the last level, so a missing parent fails here. An existing name passes for now,
  // whatever it is; the checks below decide.
  if (mkdir(path, 0755) != 0 && errno != EEXIST) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  struct stat st;
  // lstat looks at the name itself, so a link to a folder is refused as not being a folder.
  if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
    PlatformSetLastError(kErrorAccessDenied);
    return 0;
  }
  // Someone else's folder, even one closed to others' writes: its owner could swap or
  // plant a file at any name in it.
  if (st.st_uid != geteuid()) {
    PlatformSetLastError(kErrorAccessDenied);
    return 0;
  }
  constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
  if ((st.st_mode & kOthersWrite) == 0) return 1;
  // 07777 drops the file type bits but keeps the special mode bits; the mask then clears the write
  // rights of group and others: 0775 becomes 0755.
  if (chmod(path, st.st_mode & 07777 & ~kOthersWrite) == 0) return 1;
  PlatformSetLastErrorFromErrno();
  return 0;
}

int PlatformFolderIsOwned(const char* folder) { return OwnPlaceFolderIsOurs(folder, 0); }

int PlatformPrivateTempFolder(char* buf, size_t size) { return OwnPlaceTempFolder(buf, size); }

int PlatformPrivateFolderIn(const char* base, char* buf, size_t size) {
  return OwnPlacePrivateFolderIn(base, buf, size);
}
