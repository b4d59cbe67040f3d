// Test support: a fresh temporary folder per test, removed with everything in it when
// the test ends, and environment variables set for the test's duration.
#pragma once
#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or, for a null value, unsets) a variable and restores it at scope end.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value);
  ~EnvSetting();

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// Whole file as bytes ("" when missing); writes a whole file.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
