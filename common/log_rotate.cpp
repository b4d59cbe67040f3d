// Rotation of the text log into a zip archive by size. The log is held with an
// exclusive flock while it is archived and deleted, so appends of other copies and
// processes wait and then go into the new log instead of being lost.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
#include "common/log_internal.h"
#include "common/profile.h"
#include "common/times.h"
#include "common/zip.h"
#include "platform/regular_file.h"

namespace {

constexpr int32_t kDefaultLogLimit = 2097152;  // 2 MiB
thread_local bool tRotating = false;

// The log is larger than limit: FileGetSize gives -1 for sizes beyond 31 bits.
bool LogIsLargerThan(const char* path, int32_t limit) {
  int32_t size = FileGetSize(path);
  return size == -1 || size > limit;
}

// Archives path into archive and deletes it; the caller holds the log exclusively.
int ArchiveAndDelete(const char* path, const std::string& archive) {
  ZipHandle* zip = ZipOpen(archive.c_str(), 0);
  int added = zip && ZipAddFile(zip, path, PathGetFileName(path));
  int closed = zip && ZipClose(zip);
  if (!(zip && added && closed)) {
    unlink(archive.c_str());
    return 0;
  }
  if (unlink(path) != 0) {
    unlink(archive.c_str());
    return 0;
  }
  return 1;
}

}  // namespace

int LogRotatingOnThisThread() { return tRotating; }

int LogRotate(const char* path) {
  if (!path || !*path) return 0;
  int32_t limit = ProfileGetInt("main", "maxlogfilesize");
  if (limit < 0) return 0;
  if (limit == 0) limit = kDefaultLogLimit;
  if (!LogIsLargerThan(path, limit)) return 0;

  Time32 now = TimeNow();
  char name[kLogPathSize + 32];
  snprintf(name, sizeof name, "%s.%04d_%02d_%02d_%02d_%02d.zip", path, TimeGetYear(now), TimeGetMonth(now),
           TimeGetDay(now), TimeGetHour(now), TimeGetMinute(now));
  std::string archive = name;
  if (FileExists(archive.c_str())) return 0;  // at most one rotation per log and minute

  int fd = PlatformOpenRegularNoFollow(path, O_RDONLY | O_CLOEXEC, 0, nullptr);
  if (fd < 0) return 0;
  int rc = LogFlock(fd, LOCK_EX);
  int rotated = 0;
  // Another copy may have rotated the log while this one waited.
  if (rc == 0 && LogStillNamesFile(fd, path) && !FileExists(archive.c_str()) && LogIsLargerThan(path, limit)) {
    tRotating = true;
    rotated = ArchiveAndDelete(path, archive);
    tRotating = false;
  }
  close(fd);
  return rotated;
}
