// Temporary folders and environment settings for tests.
#include "temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// Scope-bound test support: the constructors make a folder or change an environment variable, and
// the destructors undo it.
TempFolder::TempFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orva-test-XXXXXX";
  // mkdtemp fills in the X's in place. If it fails, path_ stays empty and the destructor removes
  // nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

EnvSetting::EnvSetting(const char* name, const char* value) : name_(name) {
  const char* old = getenv(name);
  // Tells a variable set to "" from an unset one, since old_ is empty for both.
  had_ = old != nullptr;
  // Copied before setenv, which may invalidate getenv's pointer.
  if (had_) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

EnvSetting::~EnvSetting() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
