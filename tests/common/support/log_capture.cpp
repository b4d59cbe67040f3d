// The log of the library echoes every line to standard error while standard output is
// open (as under ctest); the capture points standard error at a file of its own
// meanwhile and hands back the messages without their time stamps.
#include "log_capture.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {
constexpr size_t kStampPrefixLength = 22;
}  // namespace

LogCapture::LogCapture() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orva-logcapture-XXXXXX";
  int fd = mkstemp(pattern.data());
  path_ = pattern;
  fflush(stderr);
  savedFd_ = dup(2);
  dup2(fd, 2);
  close(fd);
  setenv("ORVA_LOG_STDERR", "1", 1);
}

LogCapture::~LogCapture() {
  fflush(stderr);
  dup2(savedFd_, 2);
  close(savedFd_);
  unsetenv("ORVA_LOG_STDERR");
  unlink(path_.c_str());
}

std::vector<std::string> LogCapture::Lines() {
  fflush(stderr);
  std::ifstream in(path_, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "[dd.mm.yyyy hh:mm:ss] " in front of every message
    if (line.size() >= kStampPrefixLength && line[0] == '[' && line[20] == ']' && line[21] == ' ') {
      line.erase(0, kStampPrefixLength);
    }
    lines.push_back(line);
  }
  return lines;
}

bool LogCapture::Contains(const std::string& text) {
  for (const std::string& line : Lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}
