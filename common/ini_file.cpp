// INI files on disk: lock-free reading of whole files, and updates under the exclusive
// flock of the file's lock file (mode 0600 in this user's runtime folder: no other user
// can open it and so hold writers up) that read the file afresh and end in an atomic
// replace (the common replacing writer: new file beside the old, fsync, rename).
// A writer waits for another process of this user at most kLockWaitMs; then its update
// fails with a time-out.
#include "common/ini_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/file_replace.h"
#include "common/log.h"
#include "common/owner_lock.h"
#include "platform/folders.h"
#include "platform/last_error.h"
#include "platform/own_place.h"
#include "platform/regular_file.h"

namespace {

constexpr size_t kMaxIniFileSize = 16u << 20;
// How long an update waits for another writer of this user.
constexpr uint32_t kLockWaitMs = 5000;

// Reads everything from fd into text; 0 on a read error or an oversized file.
int ReadAll(int fd, std::string* text) {
  text->clear();
  char chunk[8192];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      PlatformSetLastErrorFromErrno();
      return 0;
    }
    if (n == 0) return 1;
    text->append(chunk, static_cast<size_t>(n));
    if (text->size() > kMaxIniFileSize) {
      PlatformSetLastError(kErrorArithmeticOverflow);
      return 0;
    }
  }
}

int WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      PlatformSetLastErrorFromErrno();
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  return 1;
}

// Writes text as the new content of target: a new file beside it (the old file's mode,
// and its owner where the process may set it) renamed over it. Leftovers of writers
// that died are removed first (FileReplaceBegin does that for every writer).
int ReplaceFile(const char* target, const std::string& text, const struct stat* old) {
  FileReplace file;
  if (!FileReplaceBegin(&file, target, FileModeShared)) return 0;
  if (old && (old->st_uid != geteuid() || old->st_gid != getegid())) {
    // Keep the owner where we may (root editing another account's file).
    if (fchown(file.fd, old->st_uid, old->st_gid) != 0) {
    }
  }
  if (!WriteAll(file.fd, text)) {
    FileReplaceAbort(&file);
    return 0;
  }
  return FileReplaceCommit(&file);
}

}  // namespace

int IniOpenLock(const char* path) { return OwnPlaceOpenRuntimeLock(path, "ini"); }

int IniLoad(const char* path, IniDocument* doc) {
  IniParse("", 0, doc);
  if (!path) return 0;
  int fd = PlatformOpenRegularFile(path, nullptr);
  if (fd < 0) return PlatformGetLastError() == kErrorFileNotFound ? 1 : 0;
  std::string text;
  int ok = ReadAll(fd, &text);
  close(fd);
  if (ok) IniParse(text.data(), text.size(), doc);
  return ok;
}

int IniUpdate(const char* path, const std::function<int(IniDocument*)>& edit) {
  if (!path || !*path) return 0;
  // A link at the profile's name is replaced by the new file, never written through.
  const std::string target = path;
  // Writers lock a file of their own, which stays the same while the profile is
  // replaced; locking the profile itself would let a writer that waited find a stale
  // file behind its lock. A signal that ends a wait early does not drop the update.
  int lock = IniOpenLock(target.c_str());
  if (lock < 0) {
    const int error = errno;
    LogPrintf("error: profile %s: no lock file of ours can be had: %s", path, strerror(error));
    errno = error;
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  if (!OwnerLockTake(lock, LOCK_EX, kLockWaitMs)) {
    PlatformSetLastError(kErrorTimeout);
    close(lock);
    return 0;
  }
  int result = 0;
  std::string text;
  struct stat old;
  int fd = PlatformOpenRegularFile(target.c_str(), &old);
  const bool exists = fd >= 0;
  if (fd < 0 && PlatformGetLastError() != kErrorFileNotFound) {
    // Not a regular file (or unreadable): nothing is written over it.
  } else if (fd < 0 || ReadAll(fd, &text)) {
    IniDocument doc;
    IniParse(text.data(), text.size(), &doc);
    const int changed = edit(&doc);
    if (changed < 0) {
      PlatformSetLastError(kErrorInvalidParameter);
    } else if (changed == 0) {
      result = 1;
    } else {
      result = ReplaceFile(target.c_str(), IniSerialize(doc), exists ? &old : nullptr);
    }
  }
  if (fd >= 0) close(fd);
  close(lock);  // releases the lock, after the rename
  return result;
}

int IniGetString(const char* path, const char* section, const char* key, std::string* value) {
  value->clear();
  IniDocument doc;
  IniLoad(path, &doc);
  std::string stored;
  if (!IniFindValue(doc, section, key, &stored)) return 0;
  *value = IniUnquote(stored);
  return 1;
}

int IniWriteString(const char* path, const char* section, const char* key, const char* value) {
  return IniUpdate(path, [&](IniDocument* doc) { return IniSetValue(doc, section, key, value); });
}

int IniEnsureKey(const char* path, const char* section, const char* key) {
  return IniUpdate(path, [&](IniDocument* doc) {
    if (IniFindValue(*doc, section, key, nullptr)) return 0;
    return IniSetValue(doc, section, key, "");
  });
}

int IniGetStruct(const char* path, const char* section, const char* key, void* block, size_t size) {
  IniDocument doc;
  IniLoad(path, &doc);
  std::string stored;
  return IniFindValue(doc, section, key, &stored) && IniStructDecode(stored, block, size);
}

int IniWriteStruct(const char* path, const char* section, const char* key, const void* block, size_t size) {
  const std::string form = IniStructEncode(block, size);
  return IniWriteString(path, section, key, form.c_str());
}

int IniListKeys(const char* path, const char* section, std::vector<std::string>* names) {
  IniDocument doc;
  IniLoad(path, &doc);
  return IniListKeys(doc, section, names);
}
