// The host's spool folders behind the virtual paths "/record/", "/fax.in/" and
// "/fax.out/": chosen once per host and written into the profile that the common
// library reads, so that the modules' MapVirtualPath and the host name the same folders.
#include <errno.h>
#include <sys/stat.h>

#include "common/ini_file.h"
#include "common/profile.h"
#include "standins/host/host_internal.h"

namespace {

struct SpoolFolder {
  std::string HostConfig::*field;
  const char* section;
  const char* key;
  const char* defaultName;  // under the output folder
};

const SpoolFolder kSpoolFolders[] = {
    {&HostConfig::recordDir, "tts", "pcm_record", "record"},
    {&HostConfig::faxInDir, "spool", "fax.in", "fax.in"},
    {&HostConfig::faxOutDir, "spool", "fax.out", "fax.out"},
};

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

int HostSetUpFolders(Host* host, std::string* error) {
  for (const SpoolFolder& folder : kSpoolFolders) {
    std::string& dir = host->config.*folder.field;
    bool write = true;
    if (dir.empty()) {
      // A folder the profile already names is kept while it exists (a test may have
      // written its own profile); a key that stands empty stays so (an installation
      // without that folder); anything else gets the default under the output folder.
      std::string value;
      bool present = IniGetString(ProfileGetFileName(), folder.section, folder.key, &value) == 1;
      char named[4096] = "";
      if (!value.empty()) ProfileGetPath(folder.section, folder.key, named, sizeof named);
      std::string profileDir = WithoutTrailingSlash(named);
      if (!profileDir.empty() && profileDir[0] == '/' && IsFolder(profileDir)) {
        dir = profileDir;
      } else {
        dir = host->config.outputDir + "/" + folder.defaultName;
        write = !(present && value.empty());
      }
    }
    dir = WithoutTrailingSlash(dir);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot make the folder " + dir;
      return 0;
    }
    if (!write) continue;
    // The virtual path's rest is appended to the value as it stands: it ends in '/'.
    if (!ProfileSetString(folder.section, folder.key, (dir + "/").c_str())) {
      *error = std::string("cannot write [") + folder.section + "] " + folder.key + " into the profile " +
               ProfileGetFileName();
      return 0;
    }
  }
  return 1;
}
