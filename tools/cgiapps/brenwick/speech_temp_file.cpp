// The adapter's sound file in the private temporary folder, removed on every path (by
// the termination handler when the tool is ended by a signal; by a later run when it
// was killed outright).
#include "tools/cgiapps/brenwick/speech_temp_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/folders.h"
#include "tools/cgiapps/brenwick/speech_termination.h"

namespace {

constexpr char kPrefix[] = "VM_";
constexpr char kSuffix[] = ".tmp";
constexpr size_t kRandomLength = 6;  // mkstemps's letters and digits

// "VM_" + six letters or digits + ".tmp", nothing else.
bool IsSpeechFileName(const char* name) {
  const size_t prefix = sizeof kPrefix - 1;
  if (strlen(name) != prefix + kRandomLength + sizeof kSuffix - 1) return false;
  if (memcmp(name, kPrefix, prefix) != 0 || strcmp(name + prefix + kRandomLength, kSuffix) != 0) return false;
  for (size_t i = prefix; i < prefix + kRandomLength; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// True when a living run holds the file seen as seen (or it is no longer that file).
bool HeldByARun(int folder, const char* name, const struct stat& seen) {
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st;
  bool held = fstat(fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino ||
              flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

}  // namespace

int SpeechRemoveStaleFiles(const char* folder, int ageSeconds) {
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  const time_t limit = time(nullptr) - ageSeconds;
  int removed = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (!IsSpeechFileName(entry->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime >= limit) continue;  // its run may still be at work
    if (!HeldByARun(dirfd(dir), entry->d_name, st) && unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

SpeechTempFile::SpeechTempFile() {
  path_[0] = '\0';
  char folder[kPathSize];
  if (!PlatformPrivateTempFolder(folder, sizeof folder)) return;
  SpeechRemoveStaleFiles(folder, kSpeechFileStaleSeconds);
  char name[kPathSize];
  int length = snprintf(name, sizeof name, "%s/%sXXXXXX%s", folder, kPrefix, kSuffix);
  if (length < 0 || static_cast<size_t>(length) >= sizeof name) return;
  int fd = mkostemps(name, sizeof kSuffix - 1, O_CLOEXEC);
  if (fd < 0) return;
  // Held while the file lives: no later run takes it for the leftover of a killed one,
  // however long this one takes.
  flock(fd, LOCK_EX | LOCK_NB);
  fd_ = fd;
  memcpy(path_, name, static_cast<size_t>(length) + 1);
  SpeechNoteTempFile(path_);
}

SpeechTempFile::~SpeechTempFile() {
  if (!created()) return;
  SpeechNoteTempFile(nullptr);
  int removed = unlink(path_) == 0 || errno == ENOENT ? 1 : 0;
  int error = errno;
  close(fd_);
  if (removed) return;
  fprintf(stderr, "brenwick: cannot remove the speech file %s: %s\n", path_, strerror(error));
  fflush(stderr);
}
