// Putting a document's files at dest as one set: the rename of the job folder to its
// ".put" name marks the set whole; the moves out of it are then finished by this run
// or by the next one that locks the same dest.
#include "tools/cgiapps/pirsak/pirsak_put.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/strings.h"
#include "tools/cgiapps/pirsak/pirsak_dest_lock.h"

namespace {

constexpr char kPutSuffix[] = "put";
constexpr char kJobSuffix[] = "XXXXXX";  // mkdtemp's letters

std::string FolderOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

const char* NameOf(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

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
  static const char* const kExtensions[] = {".sff", ".pdf", ".tif", ".png"};
  if (strcmp(name, NameOf(dest)) == 0) return true;
  for (const char* extension : kExtensions) {
    char path[PATH_MAX];
    StrLCopy(path, NameOf(dest), sizeof path);
    PathSetExtension(path, sizeof path, extension);
    if (strcmp(name, path) == 0) return true;
  }
  return false;
}

// Moves the regular files of dest's set in the folder to target under their own names
// (nothing else that may lie in the folder); 1 when all moved.
int MoveFilesOut(const std::string& folder, const std::string& target, const char* dest) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int all = 1;
  while (dirent* entry = readdir(dir)) {
    if (!IsSetFileName(entry->d_name, dest)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (rename((folder + "/" + entry->d_name).c_str(), (target + "/" + entry->d_name).c_str()) != 0) all = 0;
  }
  closedir(dir);
  return all;
}

// 1 when the folder entry is a folder of this user's (what a run of ours made).
bool IsOwnFolder(int dirFd, const char* name) {
  struct stat st;
  return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// A job folder's name for dest: the hidden prefix and mkdtemp's six letters.
bool IsJobFolderName(const char* name, const std::string& prefix) {
  if (strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* rest = name + prefix.size();
  if (strlen(rest) != sizeof kJobSuffix - 1) return false;
  for (const char* p = rest; *p; ++p) {
    if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) return false;
  }
  return true;
}

}  // namespace

int PirsakMakeJobFolder(const char* dest, std::string* folder) {
  std::string pattern = DestHiddenPath(dest, kJobSuffix);
  if (!mkdtemp(pattern.data())) return 0;
  *folder = pattern;
  return 1;
}

std::string PirsakJobPath(const std::string& folder, const char* dest) { return folder + "/" + NameOf(dest); }

FaxFormatMask PirsakBlockedAtDest(const char* dest) {
  static const struct {
    FaxFormatMask bit;
    const char* extension;
  } kFiles[] = {{FaxFormatSFF, ".sff"}, {FaxFormatPDF, ".pdf"}, {FaxFormatTIFF, ".tif"}, {FaxFormatPNG, ".png"},
                {FaxFormatTIFF, nullptr}};
  FaxFormatMask blocked = 0;
  for (const auto& file : kFiles) {
    char path[PATH_MAX];
    StrLCopy(path, dest, sizeof path);
    if (file.extension) PathSetExtension(path, sizeof path, file.extension);
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) blocked |= file.bit;
  }
  return blocked;
}

int PirsakPutSet(const char* dest, const std::string& folder) {
  const std::string put = DestHiddenPath(dest, kPutSuffix);
  if (rename(folder.c_str(), put.c_str()) != 0) {
    PirsakRemoveJobFolder(folder);
    return 0;
  }
  int moved = MoveFilesOut(put, FolderOfPath(put), dest);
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
  const std::string put = DestHiddenPath(dest, kPutSuffix);
  const std::string folder = FolderOfPath(put);
  if (IsOwnFolder(AT_FDCWD, put.c_str())) {
    MoveFilesOut(put, folder, dest);
    PirsakRemoveJobFolder(put);
  }
  const std::string hidden = DestHiddenPath(dest, "");
  const std::string prefix = NameOf(hidden.c_str());
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (!IsJobFolderName(entry->d_name, prefix)) continue;
    if (!IsOwnFolder(dirfd(dir), entry->d_name)) continue;
    PirsakRemoveJobFolder(folder + "/" + entry->d_name);
  }
  closedir(dir);
}
