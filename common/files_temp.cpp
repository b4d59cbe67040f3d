// Unique temporary files: "orva<16 random hex digits>.<ext>" in this user's private
// folder below the temporary folder, created exclusively (a name that exists, a link
// included, is never opened) with mode 0600; a taken name is followed by a fresh random
// one. Nobody else can enter the private folder, and nobody can guess the next name,
// so files planted by others in the shared temporary folder never stop a caller; a
// squatted private folder gives way to the fallback of own_place.h, and where even those
// are all taken, to one of the process's own, removed when the process that made it ends.
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "common/files.h"
#include "common/strings.h"
#include "platform/folders.h"
#include "platform/last_error.h"

namespace {

constexpr unsigned kMaxNameAttempts = 100;

std::once_flag gFolderOnce;
char gTempFolder[PATH_MAX];
// Used when the private folder's name is taken by someone else: a folder of this
// process's own with a random name, made when first needed (and again should it no
// longer be this user's private folder), removed when the process ends.
std::mutex gFallbackGuard;
char gFallbackFolder[PATH_MAX];
std::atomic<pid_t> gFallbackMaker{0};  // the process that made gFallbackFolder: only it removes it
bool gFallbackRemovedAtExit = false;
std::atomic<uint64_t> gFallbackCounter{0};

// 64 unpredictable bits; should the kernel give none, bits that at least differ
// between calls, threads and processes (the exclusive create still keeps them apart).
uint64_t RandomName() {
  uint64_t value;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  value = gFallbackCounter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  return value ^ (static_cast<uint64_t>(gettid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
         static_cast<uint64_t>(getpid());
}

// True when folder is still a real folder (not a link) of this user that nobody else
// may enter.
bool IsPrivateFolder(const char* folder) {
  struct stat st;
  return lstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// Removes the fallback folder at the process's end when it is empty and this process
// made it (a forked child's exit leaves its parent's folder alone); files callers still
// keep there stay, and so does the folder.
void RemoveFallbackFolder() {
  if (gFallbackMaker.load() != getpid()) return;  // nor takes a lock a parent thread may hold
  std::lock_guard<std::mutex> guard(gFallbackGuard);
  if (gFallbackFolder[0] && rmdir(gFallbackFolder) == 0) gFallbackFolder[0] = 0;
}

// The folder for this call's file: the private folder below the temporary folder
// (made again should a clean-up have removed it), else this process's own fallback.
bool TempFileFolder(char* folder, size_t size) {
  std::call_once(gFolderOnce, [] {
    if (!PlatformTempFolder(gTempFolder, sizeof gTempFolder)) gTempFolder[0] = 0;
  });
  if (!gTempFolder[0]) return false;
  if (PlatformPrivateFolderIn(gTempFolder, folder, size)) return true;
  std::lock_guard<std::mutex> guard(gFallbackGuard);
  if (!gFallbackFolder[0] || gFallbackMaker.load() != getpid() || !IsPrivateFolder(gFallbackFolder)) {
    std::string pattern = std::string(gTempFolder) + "/orva-" + std::to_string(getuid()) + ".XXXXXX";
    if (pattern.size() >= sizeof gFallbackFolder) return false;
    StrLCopy(gFallbackFolder, pattern.c_str(), sizeof gFallbackFolder);
    if (!mkdtemp(gFallbackFolder)) {  // mode 0700, a fresh random name
      PlatformSetLastErrorFromErrno();
      gFallbackFolder[0] = 0;
      return false;
    }
    gFallbackMaker.store(getpid());
    if (!gFallbackRemovedAtExit) gFallbackRemovedAtExit = atexit(RemoveFallbackFolder) == 0;
  }
  StrLCopy(folder, gFallbackFolder, size);
  return true;
}

FILE* Failed(char* name, size_t size) {
  if (name && size) name[0] = 0;
  return nullptr;
}

}  // namespace

FILE* FileCreateTemp(char* name, size_t size, const char* extension) {
  char folder[PATH_MAX];
  if (!TempFileFolder(folder, sizeof folder)) return Failed(name, size);
  if (!extension || !*extension) extension = "tmp";
  if (*extension == '.') ++extension;
  for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    char path[PATH_MAX];
    int length = snprintf(path, sizeof path, "%s/orva%016" PRIx64 ".%s", folder, RandomName(), extension);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path || (name && static_cast<size_t>(length) >= size)) {
      // A cut name would hand the caller another file than the one created.
      PlatformSetLastError(kErrorFilenameExcedRange);
      return Failed(name, size);
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      PlatformSetLastErrorFromErrno();
      return Failed(name, size);
    }
    FILE* stream = fdopen(fd, "wb");
    if (!stream) {
      PlatformSetLastErrorFromErrno();
      close(fd);
      unlink(path);
      return Failed(name, size);
    }
    if (name) StrLCopy(name, path, size);
    return stream;
  }
  PlatformSetLastError(kErrorFileExists);
  return Failed(name, size);
}
