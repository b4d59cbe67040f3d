// Where the profile is: the search beside the program, then the product folder in the
// common application data. Also the base-folder cache and the read-back of a value
// that every getter shares.
#include <limits.h>

#include <mutex>
#include <string>

#include "common/cipher_settings.h"
#include "common/files.h"
#include "common/ini_file.h"
#include "common/log.h"
#include "common/profile.h"
#include "common/profile_internal.h"
#include "common/strings.h"
#include "common/system.h"

namespace {

constexpr const char* kDefaultProfileName = "orva.zrp";

std::mutex gMutex;
char gProfilePath[PATH_MAX];  // empty until resolved, then fixed
std::string gBaseFolder;      // empty until a read finds a value
bool gResolveFailed = false;  // no place was found: said once, not tried again

// folder + name when it fits whole; else the empty text.
std::string Candidate(const char* folder, const char* relative, const char* name) {
  char path[PATH_MAX];
  StrLCopy(path, folder, sizeof path);
  StrLCat(path, relative, sizeof path);
  if (StrLCat(path, name, sizeof path) >= sizeof path) return std::string();
  return path;
}

}  // namespace

int ProfileResolve(const char* name) {
  if (!name || !*name) name = kDefaultProfileName;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gProfilePath[0]) return 1;
    if (gResolveFailed) return 0;
    char folder[PATH_MAX];
    if (ModuleFolder(nullptr, folder, sizeof folder)) {
      for (const char* up : {"", "../", "../../"}) {
        const std::string path = Candidate(folder, up, name);
        if (!path.empty() && FileExists(path.c_str())) {
          StrLCopy(gProfilePath, path.c_str(), sizeof gProfilePath);
          return 1;
        }
      }
    }
    // No shared temporary folder as a last resort: the product's own folder serves,
    // and the first write-back creates the profile there.
    char appData[PATH_MAX];
    if (AppDataFolder(appData, sizeof appData, AppDataModeCommon)) {
      const std::string path = Candidate(appData, "", name);
      if (!path.empty()) {
        StrLCopy(gProfilePath, path.c_str(), sizeof gProfilePath);
        return 1;
      }
    }
    gResolveFailed = true;
  }
  // Logged without the lock: the log's own set-up reads the profile, and finds the
  // failure remembered.
  LogPrintf("error: config: no place for the profile %s", name);
  return 0;
}

const char* ProfileGetFileName() {
  ProfileResolve(nullptr);
  return gProfilePath;
}

void ProfileAppendFileName(char* text, size_t size, const char* name) {
  StrLCat(text, name ? name : kDefaultProfileName, size);
}

void ProfileResetForTest() {
  std::lock_guard<std::mutex> lock(gMutex);
  gProfilePath[0] = 0;
  gBaseFolder.clear();
  gResolveFailed = false;
}

const char* ProfileSection(const char* section) { return section ? section : kProfileMainSection; }

std::string ProfileReadBack(const char* profilePath, const char* section, const char* key) {
  if (!key || !profilePath || !*profilePath) return std::string();
  std::string value;
  if (!IniGetString(profilePath, ProfileSection(section), key, &value)) {
    IniEnsureKey(profilePath, ProfileSection(section), key);
  }
  return value;
}

std::string ProfileBaseFolder() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gBaseFolder.empty()) return gBaseFolder;
  }
  std::string base = ProfileReadBack(ProfileGetFileName(), kProfileMainSection, "basedir");
  std::lock_guard<std::mutex> lock(gMutex);
  if (gBaseFolder.empty()) gBaseFolder = base;
  return gBaseFolder;
}

// The key file of the secret cipher lies beside the profile unless named otherwise.
std::string CipherDefaultKeyFolder() {
  std::string path = ProfileGetFileName();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
