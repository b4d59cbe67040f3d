// A private temporary folder for one test, with every folder variable of the system
// (ORVA_COMMON_APPDATA, XDG_DATA_HOME, TMPDIR, ORVA_RUNTIME_DIR) pointed inside it, and
// small helpers to read back what the log wrote.
#pragma once
#include <gtest/gtest.h>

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

// A fresh log for each test: the folder variables point into a private folder, the
// profile and the log of this copy start over (and again at the end).
class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The log file of this program in the current mode.
  std::string LogPath() const;
  LogTestEnv env_;
};

// The file's text split at each CR LF; a rest without CR LF comes last as it is.
std::vector<std::string> SplitLogLines(const std::string& text);
// Standard output of a shell command.
std::string CommandOutput(const std::string& command);
// 1 when line is "[dd.mm.yyyy hh:mm:ss] " followed by message.
bool IsLogLine(const std::string& line, const std::string& message);
