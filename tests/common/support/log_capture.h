// Test support: catches the lines that the code under test logs, so that a test can
// compare them byte for byte. One capture at a time per process.
#pragma once
#include <string>
#include <vector>

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  // Every line logged since the capture started, without line ends.
  std::vector<std::string> Lines();
  // 1 when some line contains text.
  bool Contains(const std::string& text);

 private:
  int savedFd_;
  std::string path_;
};
