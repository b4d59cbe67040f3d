// The speech adapter's sound file: a unique "VM_XXXXXX.tmp" in the temporary folder,
// which never outlives the request, whatever its outcome.
#pragma once
#include <stddef.h>

class SpeechTempFile {
 public:
  // Creates the file, empty and exclusively; created() says whether that worked.
  SpeechTempFile();
  // Removes the file. A removal that fails (other than for a file already gone) is
  // reported on standard error, the web server's error log: this tool's text log is
  // off while it handles the text.
  ~SpeechTempFile();
  SpeechTempFile(const SpeechTempFile&) = delete;
  SpeechTempFile& operator=(const SpeechTempFile&) = delete;

  bool created() const { return path_[0] != '\0'; }
  const char* path() const { return path_; }

 private:
  static constexpr size_t kPathSize = 260;
  char path_[kPathSize];
};
