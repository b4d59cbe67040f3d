// Every audio test process keeps the profile (which the silence threshold reads and
// writes back) in a temporary folder of its own instead of the product's folder.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct ProfileFolder {
  std::string path;
  ProfileFolder() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orva-audio-XXXXXX";
    if (mkdtemp(pattern.data())) {
      path = pattern;
      setenv("ORVA_COMMON_APPDATA", path.c_str(), 1);
    }
  }
  ~ProfileFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

ProfileFolder gProfileFolder;

}  // namespace
