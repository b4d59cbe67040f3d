// The log of the library writes its lines to standard error while ORVA_LOG_STDERR is
// set; the capture points standard error at a file of its own meanwhile.
#include "log_capture.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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
