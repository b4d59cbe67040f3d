// The client procedures of a TIFF file read from a descriptor: reads and seeks on the
// descriptor, and the whole file mapped read-only and shared, as the library's own
// procedures do, with the mapping's place kept so that its pages can be released.
#include "fax/tiff_read_file.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "fax/tiff_open.h"

namespace {

struct ReadFile {
  int fd = -1;
  void* base = nullptr;  // the mapping, null when not mapped
  size_t size = 0;
};

ReadFile* Of(thandle_t handle) { return static_cast<ReadFile*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  if (size < 0) return -1;
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t n = read(Of(handle)->fd, static_cast<char*>(buffer) + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  errno = EBADF;  // opened for reading only
  return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  const off_t at = static_cast<off_t>(offset);
  if (static_cast<toff_t>(at) != offset) {
    errno = EINVAL;
    return static_cast<toff_t>(-1);
  }
  const off_t to = lseek(Of(handle)->fd, at, whence);
  return to < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(to);
}

int CloseProc(thandle_t handle) {
  ReadFile* file = Of(handle);
  const int rc = close(file->fd);
  delete file;
  return rc;
}

toff_t SizeProc(thandle_t handle) {
  struct stat st;
  return fstat(Of(handle)->fd, &st) == 0 && st.st_size >= 0 ? static_cast<toff_t>(st.st_size) : 0;
}

int MapProc(thandle_t handle, void** base, toff_t* size) {
  ReadFile* file = Of(handle);
  const toff_t length = SizeProc(handle);
  if (length == 0 || static_cast<toff_t>(static_cast<size_t>(length)) != length ||
      static_cast<tmsize_t>(length) < 0)
    return 0;
  void* mapped = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, file->fd, 0);
  if (mapped == MAP_FAILED) return 0;
  file->base = mapped;
  file->size = static_cast<size_t>(length);
  *base = mapped;
  *size = length;
  return 1;
}

void UnmapProc(thandle_t handle, void* base, toff_t size) {
  ReadFile* file = Of(handle);
  munmap(base, static_cast<size_t>(size));
  if (base == file->base) {
    file->base = nullptr;
    file->size = 0;
  }
}

}  // namespace

TIFF* TiffReadFileOpen(int fd, const char* name, const char* mode, int logErrors) {
  ReadFile* file = new (std::nothrow) ReadFile;
  if (!file) {
    close(fd);
    return nullptr;
  }
  file->fd = fd;
  TIFF* tif = TiffClientOpenWithHandlers(name, mode, file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                         MapProc, UnmapProc, logErrors);
  // A failed open has unmapped the file but left the descriptor to its opener.
  if (!tif) CloseProc(file);
  return tif;
}

void TiffReadFileReleasePages(TIFF* tif) {
  ReadFile* file = tif ? Of(TIFFClientdata(tif)) : nullptr;
  // The mapping is shared and read-only: released pages come back from the file's cache.
  if (file && file->base) madvise(file->base, file->size, MADV_DONTNEED);
}
