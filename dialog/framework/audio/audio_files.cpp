// File access of the audio library: reading a byte range into memory and replacing a
// file by a complete new one (written beside it, then renamed over it).
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "dialog/framework/audio/audio_internal.h"
#include "platform/clock.h"

uint8_t* AudioReadRange(FILE* stream, uint64_t offset, uint64_t length) {
  if (length > std::numeric_limits<size_t>::max() - 1 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return nullptr;
  uint8_t* data = static_cast<uint8_t*>(malloc(length ? length : 1));
  if (!data) return nullptr;
  if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0 || fread(data, 1, length, stream) != length) {
    free(data);
    return nullptr;
  }
  return data;
}

namespace {

int WriteAll(int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 1;
}

// Opens a new file next to path under a name nobody else holds; -1 on failure.
int CreateSibling(const std::string& path, std::string* siblingPath) {
  static const char kDigits[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint32_t r = PlatformRandom32();
    std::string name = path + ".tmp";
    for (int i = 0; i < 8; ++i) name += kDigits[(r >> (4 * i)) & 0xF];
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *siblingPath = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int AudioReplaceFile(const char* path, const AudioBytes* pieces, size_t pieceCount) {
  if (!path || !*path) return 0;
  std::string target(path);
  std::string temporary;
  int fd = CreateSibling(target, &temporary);
  if (fd < 0) return 0;
  int ok = 1;
  struct stat existing;
  if (stat(path, &existing) == 0 && S_ISREG(existing.st_mode)) ok = fchmod(fd, existing.st_mode & 07777) == 0;
  for (size_t i = 0; ok && i < pieceCount; ++i) ok = WriteAll(fd, pieces[i].data, pieces[i].size);
  if (close(fd) != 0) ok = 0;
  if (ok && rename(temporary.c_str(), path) != 0) ok = 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}
