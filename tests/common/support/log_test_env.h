// A private temporary folder for one test, with every folder variable of the system
// (ORVA_COMMON_APPDATA, XDG_DATA_HOME, TMPDIR, ORVA_RUNTIME_DIR) pointed inside it, and
// small helpers to read back what the log wrote.
#pragma once
#include <string>
#include <vector>

class LogTestEnv {
 public:
  LogTestEnv();
  ~LogTestEnv();
  const std::string& root() const { return root_; }
  // The folder that ORVA_COMMON_APPDATA points at.
  std::string commonAppData() const { return root_ + "/common"; }

 private:
  std::string root_;
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> unset_;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
