// The adapter's sound file in the private temporary folder, removed on every path (by
// the termination handler when the tool is ended by a signal; by a later run when it
// was killed outright).
#include "tools/cgiapps/brenwick/speech_temp_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_replace.h"
#include "platform/own_place.h"
#include "tools/cgiapps/brenwick/speech_termination.h"

namespace {

constexpr char kPrefix[] = "VM_";
constexpr char kSuffix[] = ".tmp";
constexpr size_t kRandomLength = 6;  // mkstemps's letters and digits

// "VM_" + six letters or digits + ".tmp", nothing else.
bool IsSpeechFileName(const char* name) {
  const size_t prefix = sizeof kPrefix - 1;
  if (strlen(name) != prefix + kRandomLength + sizeof kSuffix - 1) return false;
  if (memcmp(name, kPrefix, prefix) != 0 || strcmp(name + prefix + kRandomLength, kSuffix) != 0) return false;
  for (size_t i = prefix; i < prefix + kRandomLength; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

int SpeechRemoveStaleFiles(const char* folder, int ageSeconds) {
  return FileRemoveStaleIn(
      folder, [](const char* name, const void*) { return IsSpeechFileName(name); }, nullptr, ageSeconds);
}

SpeechTempFile::SpeechTempFile() {
  path_[0] = '\0';
  char folder[kPathSize];
  if (!OwnPlaceTempFolder(folder, sizeof folder)) return;  // or its fallback
  SpeechRemoveStaleFiles(folder, kSpeechFileStaleSeconds);
  char name[kPathSize];
  int length = snprintf(name, sizeof name, "%s/%sXXXXXX%s", folder, kPrefix, kSuffix);
  if (length < 0 || static_cast<size_t>(length) >= sizeof name) return;
  int fd = mkostemps(name, sizeof kSuffix - 1, O_CLOEXEC);
  if (fd < 0) return;
  // Held while the file lives: no later run takes it for the leftover of a killed one,
  // however long this one takes.
  flock(fd, LOCK_EX | LOCK_NB);
  fd_ = fd;
  memcpy(path_, name, static_cast<size_t>(length) + 1);
  SpeechNoteTempFile(path_);
}

SpeechTempFile::~SpeechTempFile() {
  if (!created()) return;
  SpeechNoteTempFile(nullptr);
  int removed = unlink(path_) == 0 || errno == ENOENT ? 1 : 0;
  int error = errno;
  close(fd_);
  if (removed) return;
  fprintf(stderr, "brenwick: cannot remove the speech file %s: %s\n", path_, strerror(error));
  fflush(stderr);
}
