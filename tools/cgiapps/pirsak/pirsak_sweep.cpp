// The sweep of dest's folder for what killed runs for other dests left: one pass finds
// the prefixes with a left job folder or lock file; each is then cleared under its lock.
#include "tools/cgiapps/pirsak/pirsak_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/own_place.h"
#include "tools/cgiapps/pirsak/pirsak_dest_lock.h"
#include "tools/cgiapps/pirsak/pirsak_names.h"
#include "tools/cgiapps/pirsak/pirsak_put.h"

namespace {

// 1 when the entry at path is a job folder of ours or a lock file of this user's that
// nothing changed since limit.
bool IsLeftThere(const std::string& path, PirsakHiddenKind kind, time_t limit) {
  struct stat st;
  if (kind == kPirsakJobName && !OwnPlaceFolderIsOurs(path.c_str(), 0)) return false;
  if (kind != kPirsakJobName && kind != kPirsakLockName) return false;
  return lstat(path.c_str(), &st) == 0 && (kind == kPirsakJobName || S_ISREG(st.st_mode)) &&
         st.st_uid == geteuid() && st.st_mtime < limit;
}

// The prefixes (other than own) with a job folder or lock file left in the folder.
std::set<std::string> LeftPrefixes(const std::string& folder, const std::string& own, time_t limit) {
  std::set<std::string> prefixes;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return prefixes;
  while (dirent* entry = readdir(dir)) {
    std::string prefix;
    PirsakHiddenKind kind = PirsakHiddenKindOf(entry->d_name, &prefix);
    if (prefix != own && IsLeftThere(folder + entry->d_name, kind, limit)) prefixes.insert(prefix);
  }
  closedir(dir);
  return prefixes;
}

// With the prefix's lock held: removes its job folders of ours untouched since limit.
void RemoveLeftJobFolders(const std::string& folder, const std::string& prefix, time_t limit) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string entryPrefix;
    if (PirsakHiddenKindOf(entry->d_name, &entryPrefix) != kPirsakJobName || entryPrefix != prefix) continue;
    if (IsLeftThere(folder + entry->d_name, kPirsakJobName, limit)) PirsakRemoveJobFolder(folder + entry->d_name);
  }
  closedir(dir);
}

}  // namespace

void PirsakSweepFolder(const char* dest) {
  const std::string folder = PirsakDestFolder(dest);
  const time_t limit = time(nullptr) - kPirsakLeftSeconds;
  for (const std::string& prefix : LeftPrefixes(folder, PirsakHiddenPrefix(dest), limit)) {
    DestLock lock;
    if (!TakeLeftLock(folder + prefix + kPirsakLockSuffix, &lock)) continue;
    RemoveLeftJobFolders(folder, prefix, limit);
    ReleaseLeftLock(&lock);
  }
}
