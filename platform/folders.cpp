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

namespace {

const char* NonEmptyEnv(const char* name) {
  const char* v = getenv(name);
  return (v && *v) ? v : nullptr;
}

// Copies folder without trailing '/' (a lone "/" stays) into buf.
int WriteFolder(char* buf, size_t size, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!buf || size == 0) return 0;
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
  return WriteFolder(buf, size, base + "/TELMORA");
}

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

namespace {

// Makes folder (mode 0700) when it is missing, then, whatever mkdir said, accepts it
// only as a real folder (not a link) owned by this user that nobody else may enter.
int EnsurePrivateFolder(char* buf) {
  if (mkdir(buf, 0700) != 0 && errno != EEXIST) {
    PlatformSetLastErrorFromErrno();
    buf[0] = 0;
    return 0;
  }
  struct stat st;
  if (lstat(buf, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    PlatformSetLastError(kErrorAccessDenied);
    buf[0] = 0;
    return 0;
  }
  return 1;
}

std::string PerUserName() { return "orva-" + std::to_string(static_cast<unsigned long>(getuid())); }

}  // namespace

int PlatformRuntimeFolder(char* buf, size_t size) {
  std::string folder;
  if (const char* o = NonEmptyEnv("ORVA_RUNTIME_DIR")) {
    folder = o;
  } else if (const char* x = NonEmptyEnv("XDG_RUNTIME_DIR")) {
    folder = x;
  } else {
    if (!WriteFolder(buf, size, "/tmp/" + PerUserName())) return 0;
    return EnsurePrivateFolder(buf);
  }
  if (!WriteFolder(buf, size, folder)) return 0;
  struct stat st;
  if (lstat(buf, &st) == 0) {
    // A per-user lock folder that is not ours (or not a folder) is not used.
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
      PlatformSetLastError(kErrorAccessDenied);
      buf[0] = 0;
      return 0;
    }
    return 1;
  }
  if (mkdir(buf, 0700) != 0 && errno != EEXIST) {
    PlatformSetLastErrorFromErrno();
    buf[0] = 0;
    return 0;
  }
  return 1;
}

int PlatformMakeOwnedFolder(const char* folder) {
  if (!folder || !*folder) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::string name = folder;  // without a trailing '/', which would make lstat follow a link
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const char* path = name.c_str();
  if (mkdir(path, 0755) != 0 && errno != EEXIST) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  struct stat st;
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
  if (chmod(path, st.st_mode & 07777 & ~kOthersWrite) == 0) return 1;
  PlatformSetLastErrorFromErrno();
  return 0;
}

int PlatformFolderIsOwned(const char* folder) {
  std::string name = folder ? folder : "";
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat st;
  if (name.empty() || lstat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    PlatformSetLastError(kErrorAccessDenied);
    return 0;
  }
  return 1;
}

int PlatformPrivateTempFolder(char* buf, size_t size) {
  char temp[4096];
  if (!PlatformTempFolder(temp, sizeof temp)) return 0;
  return PlatformPrivateFolderIn(temp, buf, size);
}

int PlatformPrivateFolderIn(const char* base, char* buf, size_t size) {
  if (!base || !*base) {
    PlatformSetLastError(kErrorPathNotFound);
    if (buf && size) buf[0] = 0;
    return 0;
  }
  std::string folder = std::string(base) + (strcmp(base, "/") == 0 ? "" : "/") + PerUserName();
  if (!WriteFolder(buf, size, folder)) return 0;
  return EnsurePrivateFolder(buf);
}
