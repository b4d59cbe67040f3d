// Unique temporary files: "orva<thread><counter>.<ext>" in the temporary folder,
// created exclusively (a name that exists, a link included, is never opened) with
// mode 0600; a taken name moves on to the next counter value.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "common/files.h"
#include "common/strings.h"
#include "platform/folders.h"
#include "platform/last_error.h"

namespace {

constexpr unsigned kMaxNameAttempts = 100000;

std::atomic<uint32_t> gCounter{0};
std::once_flag gFolderOnce;
char gTempFolder[PATH_MAX];

}  // namespace

FILE* FileCreateTemp(char* name, size_t size, const char* extension) {
  std::call_once(gFolderOnce, [] {
    if (!PlatformTempFolder(gTempFolder, sizeof gTempFolder)) gTempFolder[0] = 0;
  });
  if (!gTempFolder[0]) return nullptr;
  if (!extension || !*extension) extension = "tmp";
  if (*extension == '.') ++extension;
  const unsigned thread = static_cast<unsigned>(gettid());
  for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const uint32_t counter = gCounter.fetch_add(1, std::memory_order_relaxed);
    char path[PATH_MAX];
    int length = snprintf(path, sizeof path, "%s/orva%08x%08x.%s", gTempFolder, thread, counter, extension);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path || (name && static_cast<size_t>(length) >= size)) {
      // A cut name would hand the caller another file than the one created.
      PlatformSetLastError(kErrorFilenameExcedRange);
      if (name && size) name[0] = 0;
      return nullptr;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      PlatformSetLastErrorFromErrno();
      if (name && size) name[0] = 0;
      return nullptr;
    }
    FILE* stream = fdopen(fd, "wb");
    if (!stream) {
      PlatformSetLastErrorFromErrno();
      close(fd);
      unlink(path);
      if (name && size) name[0] = 0;
      return nullptr;
    }
    if (name) StrLCopy(name, path, size);
    return stream;
  }
  PlatformSetLastError(kErrorFileExists);
  if (name && size) name[0] = 0;
  return nullptr;
}
