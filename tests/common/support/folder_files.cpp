// Test support: the names of the files in a folder, read with readdir and sorted so
// that a check does not depend on the order the file system gives.
#include "tests/common/support/folder_files.h"

#include <dirent.h>

#include <algorithm>

std::vector<std::string> FolderFiles(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}
