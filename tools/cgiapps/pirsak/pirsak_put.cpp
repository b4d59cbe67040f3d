// Putting a document's files at dest as one set: the rename of the job folder to a set
// folder's name (".put", or ".put.XXXXXX" where that name is taken) marks the set whole;
// the moves out of it are then finished by this run or by the next one that locks the
// same dest. Only folders of ours are ever finished or removed.
#include "tools/cgiapps/pirsak/pirsak_put.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/own_place.h"
#include "tools/cgiapps/pirsak/pirsak_names.h"

namespace {

// Removes the entries of the folder open at fd; a folder in it (the renderer's own) is
// emptied one level down and removed. Links are removed, never followed.
void EmptyFolder(int fd, int depth) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (unlinkat(dirfd(dir), entry->d_name, 0) == 0 || depth == 0) continue;
    int inner = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    EmptyFolder(inner, depth - 1);
    unlinkat(dirfd(dir), entry->d_name, AT_REMOVEDIR);
  }
  closedir(dir);
}

// 1 when name is one of dest's set: dest's own name (the render) or dest's name with
// the extension of one of the four formats.
bool IsSetFileName(const char* name, const char* dest) {
  for (const char* extension : kPirsakSetExtensions) {
    if (PirsakSetName(dest, extension) == name) return true;
  }
  return false;
}

// Moves the regular files of dest's set in the folder to dest's folder under their own
// names (nothing else that may lie in the folder); 1 when all moved.
int MoveFilesOut(const std::string& folder, const char* dest) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  const std::string target = PirsakDestFolder(dest);
  int all = 1;
  while (dirent* entry = readdir(dir)) {
    if (!IsSetFileName(entry->d_name, dest)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (rename((folder + "/" + entry->d_name).c_str(), (target + entry->d_name).c_str()) != 0) all = 0;
  }
  closedir(dir);
  return all;
}

// Renames the job folder to put when nothing stands at that name; 1 when renamed, 0 with
// errno EEXIST when the name is taken (whatever stands there is left as it is).
int RenameToFreeName(const std::string& folder, const std::string& put) {
  if (renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, put.c_str(), RENAME_NOREPLACE) == 0) return 1;
  if (errno != EINVAL) return 0;
  // A file system without the flag: the name is looked at first.
  struct stat st;
  if (lstat(put.c_str(), &st) == 0) {
    errno = EEXIST;
    return 0;
  }
  return rename(folder.c_str(), put.c_str()) == 0;
}

// Marks the set in the job folder whole by renaming the folder to a set folder's name:
// the plain one, or, when something else stands there (another user's entry is never
// replaced), a new one with random letters that mkdtemp made for it. The set folder's
// path; empty when the folder could not be renamed.
std::string MarkSetWhole(const char* dest, const std::string& folder) {
  const std::string plain = PirsakPutPath(dest, nullptr);
  if (RenameToFreeName(folder, plain)) return plain;
  if (errno != EEXIST && errno != ENOTEMPTY) return std::string();
  std::string put = PirsakPutPath(dest, kPirsakRandomPattern);
  if (!mkdtemp(put.data())) return std::string();
  // The folder just made is empty and ours: the job folder takes its place.
  if (rename(folder.c_str(), put.c_str()) == 0) return put;
  rmdir(put.c_str());
  return std::string();
}

}  // namespace

int PirsakMakeJobFolder(const char* dest, std::string* folder) {
  std::string pattern = PirsakHiddenPath(dest, kPirsakRandomPattern);
  if (!mkdtemp(pattern.data())) return 0;
  *folder = pattern;
  return 1;
}

FaxFormatMask PirsakBlockedAtDest(const char* dest) {
  static const FaxFormatMask kBits[kPirsakSetNames] = {FaxFormatSFF, FaxFormatPDF, FaxFormatTIFF, FaxFormatPNG,
                                                        FaxFormatTIFF};
  const std::string folder = PirsakDestFolder(dest);
  FaxFormatMask blocked = 0;
  for (size_t i = 0; i < kPirsakSetNames; ++i) {
    struct stat st;
    const std::string path = folder + PirsakSetName(dest, kPirsakSetExtensions[i]);
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) blocked |= kBits[i];
  }
  return blocked;
}

int PirsakPutSet(const char* dest, const std::string& folder) {
  const std::string put = MarkSetWhole(dest, folder);
  if (put.empty()) {
    PirsakRemoveJobFolder(folder);
    return 0;
  }
  int moved = MoveFilesOut(put, dest);
  PirsakRemoveJobFolder(put);
  return moved;
}

void PirsakRemoveJobFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  EmptyFolder(fd, 1);
  rmdir(folder.c_str());
}

void PirsakRecoverSets(const char* dest) {
  const std::string folder = PirsakDestFolder(dest);
  const std::string prefix = PirsakHiddenPrefix(dest);
  // The whole sets first: their files are the newest of dest's.
  for (PirsakHiddenKind wanted : {kPirsakPutName, kPirsakJobName}) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
      std::string entryPrefix;
      if (PirsakHiddenKindOf(entry->d_name, &entryPrefix) != wanted || entryPrefix != prefix) continue;
      const std::string path = folder + entry->d_name;
      if (!OwnPlaceFolderIsOurs(path.c_str(), 0)) continue;
      if (wanted == kPirsakPutName) MoveFilesOut(path, dest);
      PirsakRemoveJobFolder(path);
    }
    closedir(dir);
  }
}
