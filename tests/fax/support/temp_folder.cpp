// Test support: one temporary folder per test process, taken by the common library.
#include "tests/fax/support/temp_folder.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "common/files.h"

namespace {

std::string processFolder;
// TMPDIR as the process found it, before any test folder replaced it.
const char* const startTmp = getenv("TMPDIR");
const std::string startTmpDir = startTmp && *startTmp ? startTmp : "/tmp";

// The user's private folder inside it, where the library makes its files.
std::string PrivateFolder() { return processFolder + "/orva-" + std::to_string(getuid()); }

void RemoveProcessFolder() {
  for (const std::string& name : ProcessTempFiles()) unlink((PrivateFolder() + "/" + name).c_str());
  rmdir(PrivateFolder().c_str());
  rmdir(processFolder.c_str());
}

}  // namespace

const std::string& ProcessTempFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = startTmpDir + "/faxproc-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    processFolder = pattern;
    std::string saved = base ? base : "";
    setenv("TMPDIR", processFolder.c_str(), 1);
    char name[4096];
    if (FILE* f = FileCreateTemp(name, sizeof name, "tmp")) {
      fclose(f);
      unlink(name);
    }
    if (base) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    atexit(RemoveProcessFolder);
  });
  return processFolder;
}

std::vector<std::string> ProcessTempFiles() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(PrivateFolder().c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}
