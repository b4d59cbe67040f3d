// The speech adapter's sound file: a unique "VM_XXXXXX.tmp" in the private temporary
// folder, which never outlives the request, whatever its outcome; the files of runs
// that were killed are removed by a later run.
#pragma once
#include <stddef.h>

// A speech file that nobody holds (its run keeps an flock on it while it lives) and that
// is this many seconds old was left by a run that was killed.
constexpr int kSpeechFileStaleSeconds = 60;

class SpeechTempFile {
 public:
  // Removes the speech files that killed runs left (SpeechRemoveStaleFiles), then
  // creates the file, empty and exclusively, and holds its lock; created() says whether
  // that worked.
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
  int fd_ = -1;  // held open, with the lock, while the file lives
};

// Removes from the folder the regular files named exactly "VM_" + six letters or
// digits + ".tmp" that are older than ageSeconds and that no living run holds; the
// number removed.
int SpeechRemoveStaleFiles(const char* folder, int ageSeconds);
