// The one way whole files are written: a new file beside the target under a hidden
// random name of our own form, created with O_EXCL|O_NOFOLLOW (a planted link or file at that name is never
// opened), written, fsync'ed and renamed over the target. rename() replaces whatever
// stands at the target's name, a link included, without following it.
#include "common/file_replace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "common/strings.h"
#include "platform/last_error.h"

namespace {

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLetters = 6;
constexpr int kNameAttempts = 100;
// Used when the kernel gives no random bytes: names then differ by a counter.
std::atomic<uint32_t> gFallbackCounter{0};

// Six random letters and digits.
void RandomLetters(char* out) {
  unsigned char bytes[kRandomLetters];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    uint32_t n = gFallbackCounter.fetch_add(1) * 2654435761u ^ static_cast<uint32_t>(getpid());
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(n >> (5 * i));
  }
  for (size_t i = 0; i < kRandomLetters; ++i) out[i] = kNameLetters[bytes[i] % (sizeof kNameLetters - 1)];
  out[kRandomLetters] = 0;
}

// The part of path behind its last '/'.
const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

constexpr size_t kMarkerLength = sizeof FileReplaceTempMarker - 1;

// 1 when name is the new-file form of base: "." base, the marker, six letters or digits.
// Nothing else beside a target is ever taken for a writer's leftover.
bool IsTempNameOf(const char* name, const char* base) {
  size_t baseLength = strlen(base);
  if (name[0] != '.' || strncmp(name + 1, base, baseLength) != 0) return false;
  const char* rest = name + 1 + baseLength;
  if (strncmp(rest, FileReplaceTempMarker, kMarkerLength) != 0) return false;
  rest += kMarkerLength;
  if (strlen(rest) != kRandomLetters) return false;
  for (const char* p = rest; *p; ++p) {
    if (!memchr(kNameLetters, *p, sizeof kNameLetters - 1)) return false;
  }
  return true;
}

// Writes all length bytes to fd; 0 (last error set) when that fails. A write that
// takes nothing counts as a full disk.
bool WriteAll(int fd, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      PlatformSetLastErrorFromErrno();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// 1 when a living writer holds the new file name (its flock), or the name no longer
// holds the file that was looked at.
bool HeldByAWriter(int folder, const char* name, const struct stat& seen) {
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st;
  bool held = fstat(fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino ||
              flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

void CloseNewFile(FileReplace* file) {
  if (file->stream) {
    fclose(file->stream);
  } else if (file->fd >= 0) {
    close(file->fd);
  }
  file->stream = nullptr;
  file->fd = -1;
}

}  // namespace

int FileReplaceBegin(FileReplace* file, const char* target, mode_t mode) {
  file->fd = -1;
  file->stream = nullptr;
  file->flushToDisk = true;
  file->target[0] = 0;
  file->temp[0] = 0;
  if (!target || !*BaseName(target)) {
    PlatformSetLastError(kErrorInvalidName);
    return 0;
  }
  // The new file's name (".<name>.orva-new.XXXXXX") must fit both the folder entry and
  // the record, or the file removed on failure would not be the one made.
  const char* base = BaseName(target);
  if (strlen(target) + 1 + kMarkerLength + kRandomLetters >= sizeof file->temp ||
      1 + strlen(base) + kMarkerLength + kRandomLetters > NAME_MAX) {
    PlatformSetLastError(kErrorFilenameExcedRange);
    return 0;
  }
  // A regular file at the target keeps its permissions, never wider than mode asks. A
  // link is replaced; a device, FIFO, socket or folder never is (writing a file over
  // /dev/null is not what a writer asked for).
  struct stat old;
  const bool exists = lstat(target, &old) == 0;
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
    PlatformSetLastError(kErrorAccessDenied);
    return 0;
  }
  const bool keepMode = exists && S_ISREG(old.st_mode);
  StrLCopy(file->target, target, sizeof file->target);
  // Every writer clears away what killed writers of this target left, so that no
  // writer can forget it.
  FileReplaceRemoveStale(target, FileReplaceStaleSeconds);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char letters[kRandomLetters + 1];
    RandomLetters(letters);
    std::string name = std::string(target, static_cast<size_t>(base - target)) + "." + base + FileReplaceTempMarker +
                       letters;
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      PlatformSetLastErrorFromErrno();
      return 0;
    }
    StrLCopy(file->temp, name.c_str(), sizeof file->temp);
    file->fd = fd;
    // Held until the file is closed: while it is, no other writer takes it for the
    // leftover of a dead one, however long this writer takes.
    flock(fd, LOCK_EX | LOCK_NB);
    if (keepMode && fchmod(fd, old.st_mode & mode & 0777) != 0) {
      PlatformSetLastErrorFromErrno();
      FileReplaceAbort(file);
      return 0;
    }
    return 1;
  }
  PlatformSetLastError(kErrorFileExists);
  return 0;
}

FILE* FileReplaceStream(FileReplace* file) {
  if (!file->stream && file->fd >= 0) {
    file->stream = fdopen(file->fd, "w+b");
    if (!file->stream) PlatformSetLastErrorFromErrno();
  }
  return file->stream;
}

int FileReplaceCopyTarget(FileReplace* file) {
  if (file->fd < 0 || file->stream) {
    PlatformSetLastError(kErrorInvalidHandle);
    return 0;
  }
  int in = open(file->target, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (in < 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  struct stat st;
  bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) PlatformSetLastError(kErrorAccessDenied);
  char block[65536];
  while (ok) {
    ssize_t got = read(in, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) PlatformSetLastErrorFromErrno();
      ok = got == 0;
      break;
    }
    ok = WriteAll(file->fd, block, static_cast<size_t>(got));
  }
  close(in);
  return ok && lseek(file->fd, 0, SEEK_SET) == 0 ? 1 : 0;
}

int FileReplaceCommit(FileReplace* file) {
  if (file->fd < 0 || !file->temp[0]) {
    FileReplaceAbort(file);
    PlatformSetLastError(kErrorInvalidHandle);
    return 0;
  }
  bool ok = true;
  if (file->stream) ok = fflush(file->stream) == 0 && !ferror(file->stream);
  ok = ok && (!file->flushToDisk || fsync(file->fd) == 0);
  if (!ok) PlatformSetLastErrorFromErrno();
  int closed = file->stream ? fclose(file->stream) : close(file->fd);
  file->stream = nullptr;
  file->fd = -1;
  if (ok && closed != 0) {
    PlatformSetLastErrorFromErrno();
    ok = false;
  }
  if (ok && rename(file->temp, file->target) != 0) {
    PlatformSetLastErrorFromErrno();
    ok = false;
  }
  if (ok) {
    file->temp[0] = 0;
    return 1;
  }
  FileReplaceAbort(file);
  return 0;
}

int FileReplaceFlush(FileReplace* file) {
  if (file->fd < 0 || !file->temp[0]) {
    PlatformSetLastError(kErrorInvalidHandle);
    return 0;
  }
  bool ok = true;
  if (file->stream) ok = fflush(file->stream) == 0 && !ferror(file->stream);
  ok = ok && (!file->flushToDisk || fsync(file->fd) == 0);
  if (!ok) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  file->flushToDisk = false;
  return 1;
}

void FileReplaceAbort(FileReplace* file) {
  CloseNewFile(file);
  if (file->temp[0]) unlink(file->temp);
  file->temp[0] = 0;
}

int FileReplaceWhole(const char* target, const void* data, size_t length, mode_t mode) {
  if (!data && length) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  FileReplace file;
  if (!FileReplaceBegin(&file, target, mode)) return 0;
  if (!WriteAll(file.fd, data, length)) {
    FileReplaceAbort(&file);
    return 0;
  }
  return FileReplaceCommit(&file);
}

int FileRemoveStaleIn(const char* folder, bool (*isOurs)(const char* name, const void* context),
                      const void* context, int ageSeconds) {
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  const time_t limit = time(nullptr) - ageSeconds;
  int removed = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (!isOurs(entry->d_name, context)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime >= limit) continue;  // a writer may still be at work on it
    if (!HeldByAWriter(dirfd(dir), entry->d_name, st) && unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

int FileReplaceRemoveStale(const char* target, int ageSeconds) {
  if (!target || !*BaseName(target)) return 0;
  const char* base = BaseName(target);
  std::string folder = base == target ? "." : std::string(target, static_cast<size_t>(base - target));
  auto isTempOfBase = [](const char* name, const void* context) {
    return IsTempNameOf(name, static_cast<const char*>(context));
  };
  return FileRemoveStaleIn(folder.c_str(), isTempOfBase, base, ageSeconds);
}
