// Whole files: size and reading into one heap block (regular files only, opened without
// waiting). Sizes are 64-bit here; 32-bit results refuse a larger file. Apart from the
// writers, so that a program that only reads files links nothing of them.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/files.h"
#include "platform/last_error.h"
#include "platform/memory_pages.h"
#include "platform/regular_file.h"

namespace {

// A large block is written in full by the read right after it is taken: its pages are
// made in one call rather than one fault at a time as the read reaches them.
constexpr size_t kPopulateMin = size_t{128} << 10;

void PopulateForRead(char* block, size_t length) {
  if (length >= kPopulateMin) PlatformPopulatePages(block, length);
}

}  // namespace

int32_t FileGetSize(const char* path) {
  struct stat st;
  int fd = PlatformOpenRegularFile(path, &st);
  if (fd < 0) return 0;
  close(fd);
  if (st.st_size > INT32_MAX) {
    PlatformSetLastError(kErrorArithmeticOverflow);
    return -1;
  }
  return static_cast<int32_t>(st.st_size);
}

char* FileReadAll(const char* path, int32_t* size) {
  struct stat st;
  int fd = PlatformOpenRegularFile(path, &st);
  if (fd < 0) return nullptr;
  if (st.st_size > INT32_MAX - 1) {
    PlatformSetLastError(kErrorArithmeticOverflow);
    close(fd);
    return nullptr;
  }
  const size_t length = static_cast<size_t>(st.st_size);
  if (size) *size = static_cast<int32_t>(length);
  char* block = static_cast<char*>(malloc(length + 1));
  if (!block) {
    PlatformSetLastError(kErrorNotEnoughMemory);
    close(fd);
    return nullptr;
  }
  PopulateForRead(block, length);
  size_t done = 0;
  while (done < length) {
    ssize_t n = read(fd, block + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done < length) PlatformSetLastError(kErrorHandleEof);
  close(fd);
  if (done < length) {
    free(block);
    return nullptr;
  }
  block[length] = 0;
  return block;
}
