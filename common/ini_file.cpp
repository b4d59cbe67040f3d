// INI files on disk: lock-free reading of whole files, and updates under an exclusive
// lock on the file that end in an atomic replace (new file beside the old, fsync,
// rename). A writer that finds the file replaced while it waited for the lock starts
// over on the new file; a missing file is created with link(), which fails when
// another writer created it first.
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

#include "platform/last_error.h"

namespace {

constexpr int kMaxAttempts = 100;
constexpr size_t kMaxIniFileSize = 16u << 20;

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

// The file a path names: a link to the profile is followed so that replacing the file
// keeps the link.
std::string TargetPath(const char* path) {
  char resolved[PATH_MAX];
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, resolved)) return resolved;
  return path;
}

// The creation mode of a new file under the process's umask (read without changing it).
mode_t NewFileMode() {
  mode_t mask = 022;
  if (FILE* f = fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned value;
    while (fgets(line, sizeof line, f)) {
      if (sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    fclose(f);
  }
  return 0666 & ~mask;
}

// Writes text into a new file beside target with the given mode; its name in tempPath.
int WriteTemp(const std::string& target, const std::string& text, mode_t mode, const struct stat* old,
              std::string* tempPath) {
  std::string pattern = target + ".XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  bool ok = WriteAll(fd, text) && fchmod(fd, mode) == 0;
  if (ok && old && (old->st_uid != geteuid() || old->st_gid != getegid())) {
    // Keep the owner where we may (root editing another account's file).
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
    }
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) PlatformSetLastErrorFromErrno();
  close(fd);
  if (!ok) {
    unlink(pattern.c_str());
    return 0;
  }
  *tempPath = pattern;
  return 1;
}

// One attempt at an update of a file that is missing: 1 done, 0 failed, -1 retry.
int CreateNew(const std::string& target, const std::function<int(IniDocument*)>& edit) {
  IniDocument doc;
  IniParse("", 0, &doc);
  int changed = edit(&doc);
  if (changed < 0) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  if (changed == 0) return 1;
  std::string temp;
  if (!WriteTemp(target, IniSerialize(doc), NewFileMode(), nullptr, &temp)) return 0;
  int rc = link(temp.c_str(), target.c_str());
  int err = errno;
  unlink(temp.c_str());
  if (rc == 0) return 1;
  if (err == EEXIST) return -1;  // another writer created it meanwhile
  errno = err;
  PlatformSetLastErrorFromErrno();
  return 0;
}

}  // namespace

int IniLoad(const char* path, IniDocument* doc) {
  IniParse("", 0, doc);
  if (!path) return 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    PlatformSetLastErrorFromErrno();
    return errno == ENOENT ? 1 : 0;
  }
  std::string text;
  int ok = ReadAll(fd, &text);
  close(fd);
  if (ok) IniParse(text.data(), text.size(), doc);
  return ok;
}

int IniUpdate(const char* path, const std::function<int(IniDocument*)>& edit) {
  if (!path || !*path) return 0;
  const std::string target = TargetPath(path);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    int fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      if (errno != ENOENT) {
        PlatformSetLastErrorFromErrno();
        return 0;
      }
      int rc = CreateNew(target, edit);
      if (rc >= 0) return rc;
      continue;
    }
    struct stat held, now;
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0) {
      PlatformSetLastErrorFromErrno();
      close(fd);
      return 0;
    }
    // Replaced while we waited: the lock is on an old file; start over on the new one.
    if (stat(target.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev) {
      close(fd);
      continue;
    }
    std::string text;
    int result = 0;
    if (ReadAll(fd, &text)) {
      IniDocument doc;
      IniParse(text.data(), text.size(), &doc);
      int changed = edit(&doc);
      std::string temp;
      if (changed < 0) {
        PlatformSetLastError(kErrorInvalidParameter);
      } else if (changed == 0) {
        result = 1;
      } else if (WriteTemp(target, IniSerialize(doc), held.st_mode & 07777, &held, &temp)) {
        if (rename(temp.c_str(), target.c_str()) == 0) {
          result = 1;
        } else {
          PlatformSetLastErrorFromErrno();
          unlink(temp.c_str());
        }
      }
    }
    close(fd);  // releases the lock, after the rename
    return result;
  }
  PlatformSetLastError(kErrorSharingViolation);
  return 0;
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
