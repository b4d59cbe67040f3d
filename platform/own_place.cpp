// The places the system makes for itself, each checked by one rule before it is used:
// folders of ours, files at names of ours, the private and runtime folders with their
// fallbacks found by a fixed search, lock files, and the notices of places taken.
#include "platform/own_place.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/folders.h"
#include "platform/last_error.h"

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kOthersAny = S_IRWXG | S_IRWXO;

const char* NonEmptyEnv(const char* name) {
  const char* v = getenv(name);
  return (v && *v) ? v : nullptr;
}

// path without trailing '/' (a lone "/" stays), so that lstat does not follow a link.
std::string Trimmed(const char* path) {
  std::string name = path ? path : "";
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// The folder that holds path ("." for a bare name).
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PerUserName() { return "orva-" + std::to_string(static_cast<unsigned long>(getuid())); }

// FNV-1a of text.
uint64_t TextHash(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

bool FolderStatIsOurs(const struct stat& st, bool closed) {
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (closed ? kOthersAny : kOthersWrite)) == 0;
}

// What stands at a name instead of the place we want, for the notice.
std::string Describe(const struct stat& st) {
  const bool mine = st.st_uid == geteuid();
  const std::string whose = mine ? "" : " of uid " + std::to_string(static_cast<unsigned long>(st.st_uid));
  if (S_ISLNK(st.st_mode)) return "a link" + whose;
  if (S_ISDIR(st.st_mode)) return mine ? "a folder others may use" : "a folder" + whose;
  if (S_ISFIFO(st.st_mode)) return "a FIFO" + whose;
  if (S_ISSOCK(st.st_mode)) return "a socket" + whose;
  if (!S_ISREG(st.st_mode)) return "a device" + whose;
  if (mine) return st.st_nlink != 1 ? "a file with more names" : "a file others may open";
  return "a file" + whose;
}

// How often OwnPlaceOpenFile opens a name again after it cleared it or found it changed.
constexpr int kOpenAttempts = 4;
// How long a copy waits for another one clearing a name in the same folder.
constexpr int kClearWaitMs = 1000;

// The folder holding path, opened and locked exclusively while this copy clears an entry
// in it: copies of this user clear one at a time, so none removes the file another has
// just made in place of what was planted. Waits at most kClearWaitMs (anyone who may read
// the folder can hold its lock); -1 when it cannot be had, and the clearing goes on
// without it.
int TakeClearingLock(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; ++waited) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kClearWaitMs) {
      close(fd);
      return -1;
    }
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return fd;
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A file at a name of ours that may be used: a regular file of this user with one name
// that no one else may open.
bool FileStatIsOurs(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & kOthersAny) == 0 && st.st_nlink == 1;
}

// Removes the entry at path judged by its status st, but only while path still names
// that entry (another copy of this user may have cleared it and made a file of ours
// there since): 1 when it is gone.
bool RemoveEntry(const std::string& path, const struct stat& st) {
  struct stat now;
  if (lstat(path.c_str(), &now) != 0) return errno == ENOENT;
  if (!SameEntry(now, st)) return true;  // not the entry judged: left to the caller's next look
  int rc = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  // ENOTDIR, EISDIR: the name was cleared and made anew between the look and the removal.
  return rc == 0 || errno == ENOENT || errno == ENOTDIR || errno == EISDIR;
}

// OwnPlaceMakeFolder, with what stood at the name (when something did) in *what and
// whether it had to be cleared away in *cleared.
bool MakeFolder(const std::string& path, mode_t mode, std::string* what, bool* cleared) {
  const bool closed = (mode & kOthersAny) == 0;
  *cleared = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) break;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) break;
    if (FolderStatIsOurs(st, closed)) return true;
    // Our own folder with looser rights (a loose umask) loses the extra rights; anything
    // else is cleared away once, where the folder holding it is ours.
    if (S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
      if (chmod(path.c_str(), st.st_mode & 07777 & ~(closed ? kOthersAny : kOthersWrite)) == 0) return true;
      break;
    }
    if (attempt == 0) *what = Describe(st);
    if (attempt > 0 || !OwnPlaceFolderIsOurs(ParentOf(path).c_str(), 0) || !RemoveEntry(path, st)) break;
    *cleared = true;
  }
  PlatformSetLastError(kErrorAccessDenied);
  return false;
}

int WriteOut(const std::string& folder, char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  if (folder.size() + 1 > size) {
    buf[0] = 0;
    PlatformSetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  memcpy(buf, folder.c_str(), folder.size() + 1);
  return 1;
}

int Failed(char* buf, size_t size) {
  if (buf && size) buf[0] = 0;
  return 0;
}

// The first folder of ours among "<first>-1" ... "<first>-<kOwnPlaceFallbacks>"; "" when none.
std::string NumberedFallback(const std::string& first) {
  for (int n = 1; n <= kOwnPlaceFallbacks; ++n) {
    std::string candidate = first + "-" + std::to_string(n), what;
    bool cleared;
    if (MakeFolder(candidate, 0700, &what, &cleared)) return candidate;
  }
  return std::string();
}

// The user's own state folder's "run" folder (parents made 0700 when missing), when it
// is ours; "" when there is no such folder. Read from the environment only: the state
// folder of folders.h falls back to the runtime folder itself.
std::string StateRunPath() {
  std::string base;
  if (const char* x = NonEmptyEnv("XDG_STATE_HOME")) {
    base = Trimmed(x);
  } else if (const char* h = NonEmptyEnv("HOME")) {
    base = Trimmed(h) + "/.local/state";
  } else {
    return std::string();
  }
  if (base.empty() || base[0] != '/') return std::string();
  return base + "/TELMORA/run";
}

std::string StateRunFolder() {
  const std::string run = StateRunPath();
  if (run.empty()) return std::string();
  for (size_t slash = run.find('/', 1); slash != std::string::npos; slash = run.find('/', slash + 1)) {
    mkdir(run.substr(0, slash).c_str(), 0700);  // an existing one stays as it is
  }
  std::string what;
  bool cleared;
  return MakeFolder(run, 0700, &what, &cleared) ? run : std::string();
}

// Notices: a fixed set of slots claimed without a lock (a forked child may note and
// take them whatever a parent thread was doing). key: hash of the taken place, 0 free;
// state: 0 being written, 1 waiting, 2 taken.
constexpr int kNoticeSlots = 32;
constexpr size_t kNoticeSize = 512;
struct NoticeSlot {
  std::atomic<uint64_t> key{0};
  std::atomic<int> state{0};
  char text[kNoticeSize];
};
NoticeSlot gNotices[kNoticeSlots];
std::atomic<int> gNoticesWaiting{0};

}  // namespace

int OwnPlaceFolderIsOurs(const char* path, int closed) {
  const std::string name = Trimmed(path);
  struct stat st;
  if (name.empty() || lstat(name.c_str(), &st) != 0 || !FolderStatIsOurs(st, closed != 0)) {
    PlatformSetLastError(kErrorAccessDenied);
    return 0;
  }
  return 1;
}

int OwnPlaceMakeFolder(const char* path, mode_t mode) {
  const std::string name = Trimmed(path);
  if (name.empty()) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::string what;
  bool cleared;
  if (!MakeFolder(name, mode, &what, &cleared)) return 0;
  if (cleared) OwnPlaceNoteTaken(name.c_str(), what.c_str(), name.c_str());
  return 1;
}

int OwnPlacePrivateFolderIn(const char* base, char* buf, size_t size) {
  const std::string folder = Trimmed(base);
  if (folder.empty()) {
    PlatformSetLastError(kErrorPathNotFound);
    return Failed(buf, size);
  }
  const std::string first = folder + (folder == "/" ? "" : "/") + PerUserName();
  std::string what, instead;
  bool cleared;
  if (MakeFolder(first, 0700, &what, &cleared)) {
    if (cleared) OwnPlaceNoteTaken(first.c_str(), what.c_str(), first.c_str());
    return WriteOut(first, buf, size);
  }
  instead = NumberedFallback(first);
  OwnPlaceNoteTaken(first.c_str(), what.empty() ? "not ours" : what.c_str(), instead.empty() ? nullptr : instead.c_str());
  if (instead.empty()) {
    PlatformSetLastError(kErrorAccessDenied);
    return Failed(buf, size);
  }
  return WriteOut(instead, buf, size);
}

int OwnPlaceTempFolder(char* buf, size_t size) {
  char temp[4096];
  if (!PlatformTempFolder(temp, sizeof temp)) return Failed(buf, size);
  return OwnPlacePrivateFolderIn(temp, buf, size);
}

namespace {

// The fallback of the default runtime folder that is a folder of ours already: the state
// folder's "run" where there is a state folder (the search makes no other then), else
// the first numbered one; "" when there is none.
std::string RuntimeFallbackInUse(const std::string& first) {
  const std::string state = StateRunPath();
  if (!state.empty()) return OwnPlaceFolderIsOurs(state.c_str(), 0) ? state : std::string();
  for (int n = 1; n <= kOwnPlaceFallbacks; ++n) {
    const std::string candidate = first + "-" + std::to_string(n);
    if (OwnPlaceFolderIsOurs(candidate.c_str(), 0)) return candidate;
  }
  return std::string();
}

}  // namespace

int OwnPlaceRuntimeFolder(char* buf, size_t size) {
  std::string named, what;
  bool ours = false;
  const char* env = NonEmptyEnv("ORVA_RUNTIME_DIR");
  if (!env) env = NonEmptyEnv("XDG_RUNTIME_DIR");
  if (env) {
    // Named from outside: made when missing, else used as it is only when it is ours
    // (never changed: it may be a shared folder such as /tmp).
    named = Trimmed(env);
    if (mkdir(named.c_str(), 0700) != 0 && errno != EEXIST) return Failed(buf, size);
    struct stat st;
    ours = lstat(named.c_str(), &st) == 0 && FolderStatIsOurs(st, false);
    if (!ours) what = lstat(named.c_str(), &st) == 0 ? Describe(st) : "missing";
  } else {
    named = "/tmp/" + PerUserName();
    // Once the default was taken, this user's processes moved to a fallback; when the
    // default is free again (or made afresh, it is also the private temporary folder),
    // a later process must not lock there while the others still lock in the
    // fallback: a fallback of ours that exists stays the place for every process.
    const std::string inUse = RuntimeFallbackInUse(named);
    if (!inUse.empty()) return WriteOut(inUse, buf, size);
    bool cleared;
    ours = MakeFolder(named, 0700, &what, &cleared);
    if (ours && cleared) OwnPlaceNoteTaken(named.c_str(), what.c_str(), named.c_str());
  }
  if (ours) return WriteOut(named, buf, size);
  std::string instead = StateRunFolder();
  if (instead.empty()) instead = NumberedFallback("/tmp/" + PerUserName());
  OwnPlaceNoteTaken(named.c_str(), what.empty() ? "not ours" : what.c_str(),
                    instead.empty() ? nullptr : instead.c_str());
  if (instead.empty()) {
    PlatformSetLastError(kErrorAccessDenied);
    return Failed(buf, size);
  }
  return WriteOut(instead, buf, size);
}

int OwnPlaceOpenFile(const char* path, int flags) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  // Never exclusive: a copy of this user that cleared the name at the same time may have
  // made the file already, and that file is the one to use.
  const int openFlags = (flags & (O_ACCMODE | O_CREAT)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int clearing = -1;
  bool clearingTried = false;
  int fd = -1;
  int error = EACCES;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    fd = open(path, openFlags, 0600);
    struct stat opened;
    bool haveOpened = false;
    if (fd >= 0) {
      haveOpened = fstat(fd, &opened) == 0;
      if (haveOpened && FileStatIsOurs(opened)) break;
      close(fd);
      fd = -1;
    } else if (errno == ENOENT || errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOSPC ||
               errno == EROFS || errno == EINTR) {
      error = errno;
      break;
    }
    // Something else holds the name (a link, a folder, a FIFO, another user's file): it
    // was planted there before its folder was ours, and is cleared away. Only that very
    // entry is removed: a file of ours that another copy has made there meanwhile (or an
    // entry other than the one just opened) is opened again instead.
    struct stat st;
    if (lstat(path, &st) != 0) {
      if (errno != ENOENT) {
        error = errno;
        break;
      }
    } else if (FileStatIsOurs(st) || (haveOpened && !SameEntry(st, opened))) {
      continue;
    } else if (!OwnPlaceFolderIsOurs(ParentOf(path).c_str(), 0)) {
      break;
    } else if (!clearingTried) {
      // Looked at again with the folder's clearing lock held: another copy may have
      // cleared the name while this one waited.
      clearingTried = true;
      clearing = TakeClearingLock(ParentOf(path));
      --attempt;
      continue;
    } else if (!RemoveEntry(path, st)) {
      break;
    } else {
      OwnPlaceNoteTaken(path, Describe(st).c_str(), path);
    }
    if (!(flags & O_CREAT)) {
      error = ENOENT;
      break;
    }
  }
  if (clearing >= 0) close(clearing);  // and with it its lock
  if (fd < 0) errno = error;
  return fd;
}

namespace {

// The name of guarded's lock in the runtime folder: "<runtime>/<prefix>-<device>-<inode
// of guarded's folder>-<hash of guarded's name>", the same for every process of this
// user; "" when guarded's folder or the runtime folder cannot be had.
std::string RuntimeLockName(const char* guarded, const char* prefix) {
  const std::string target = guarded ? guarded : "";
  struct stat folder;
  char run[4096];
  if (target.empty() || stat(ParentOf(target).c_str(), &folder) != 0) return std::string();
  if (!OwnPlaceRuntimeFolder(run, sizeof run)) return std::string();
  char name[4096 + 96];
  snprintf(name, sizeof name, "%s/%s-%llx-%llx-%016llx", run, prefix, static_cast<unsigned long long>(folder.st_dev),
           static_cast<unsigned long long>(folder.st_ino),
           static_cast<unsigned long long>(TextHash(target.substr(target.find_last_of('/') + 1))));
  return name;
}

}  // namespace

int OwnPlaceOpenRuntimeLock(const char* guarded, const char* prefix) {
  const std::string name = RuntimeLockName(guarded, prefix && *prefix ? prefix : "lock");
  if (name.empty()) {
    errno = EACCES;
    return -1;
  }
  return OwnPlaceOpenFile(name.c_str(), O_RDWR | O_CREAT);
}

int OwnPlaceOpenLock(const char* guarded) {
  if (!guarded || !*guarded) {
    errno = EINVAL;
    return -1;
  }
  const std::string path = std::string(guarded) + ".lock";
  std::string what = "in a folder not ours";
  struct stat folder;
  if (stat(ParentOf(guarded).c_str(), &folder) != 0) return -1;  // no folder: nothing to guard
  if (OwnPlaceFolderIsOurs(ParentOf(guarded).c_str(), 0)) {
    int fd = OwnPlaceOpenFile(path.c_str(), O_RDWR | O_CREAT);
    if (fd >= 0 || (errno != EACCES && errno != ENAMETOOLONG)) return fd;
    struct stat st;
    if (errno == ENAMETOOLONG) {
      what = "a name too long";  // guarded's own name leaves no room for ".lock"
    } else if (lstat(path.c_str(), &st) == 0) {
      what = Describe(st);
    }
  }
  const std::string fallback = RuntimeLockName(guarded, "lock");
  int fd = fallback.empty() ? -1 : OwnPlaceOpenFile(fallback.c_str(), O_RDWR | O_CREAT);
  OwnPlaceNoteTaken(path.c_str(), what.c_str(), fd >= 0 ? fallback.c_str() : nullptr);
  if (fd < 0 && fallback.empty()) errno = EACCES;
  return fd;
}

void OwnPlaceNoteTaken(const char* taken, const char* what, const char* instead) {
  if (!taken) return;
  const uint64_t key = TextHash(taken) | 1;
  for (NoticeSlot& slot : gNotices) {
    uint64_t seen = slot.key.load();
    while (seen == 0 && !slot.key.compare_exchange_weak(seen, key)) {
    }
    if (seen == key) return;  // noted before
    if (seen != 0) continue;  // another place's slot
    if (!instead) {
      snprintf(slot.text, sizeof slot.text, "%s is taken (%s) and no place of ours could be had instead", taken,
               what ? what : "?");
    } else if (strcmp(instead, taken) == 0) {
      snprintf(slot.text, sizeof slot.text, "%s was taken (%s): removed and made afresh", taken, what ? what : "?");
    } else {
      snprintf(slot.text, sizeof slot.text, "%s is taken (%s): %s is used instead", taken, what ? what : "?",
               instead);
    }
    slot.state.store(1, std::memory_order_release);
    gNoticesWaiting.fetch_add(1);
    return;
  }
}

int OwnPlaceNoticePending() { return gNoticesWaiting.load(std::memory_order_relaxed) > 0 ? 1 : 0; }

int OwnPlaceTakeNotice(char* buf, size_t size) {
  for (NoticeSlot& slot : gNotices) {
    int waiting = 1;
    if (!slot.state.compare_exchange_strong(waiting, 2, std::memory_order_acquire)) continue;
    gNoticesWaiting.fetch_sub(1);
    if (buf && size) snprintf(buf, size, "%s", slot.text);
    return 1;
  }
  return 0;
}
