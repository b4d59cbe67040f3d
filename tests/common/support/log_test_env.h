// A private temporary folder for one test, with every folder variable of the system
// (ORVA_COMMON_APPDATA, XDG_DATA_HOME, TMPDIR, ORVA_RUNTIME_DIR,
// XDG_STATE_HOME) pointed inside it, and
// small helpers to read back what the log wrote (file bytes: ReadFileBytes).
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/support/temp_folder.h"

class LogTestEnv {
 public:
  LogTestEnv();
  const std::string& root() const { return folder_.Path(); }

 private:
  TempFolder folder_;
  std::vector<std::unique_ptr<EnvSetting>> settings_;
};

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
// The lines of every rotation archive of path (oldest first), then the log's; the
// archives are read with python3's zipfile (the caller asks for python3).
std::vector<std::string> ArchivedAndLoggedLines(const std::string& path);
// Waits up to seconds for child; kills it when it has not ended by then. 1 when it
// ended by itself with 0.
bool ChildEndsWithin(pid_t child, int seconds);
