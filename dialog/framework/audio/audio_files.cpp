// File access of the audio library: reading a byte range into memory (into pages set
// up in one go) and replacing a file by a complete new one (the common replacing
// writer: beside it, then renamed).
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "common/file_replace.h"
#include "dialog/framework/audio/audio_internal.h"
#include "platform/memory_pages.h"

void AudioPopulatePages(void* data, uint64_t length) {
  constexpr uint64_t kWorthIt = 256 * 1024;
  if (length >= kWorthIt && length <= SIZE_MAX) PlatformPopulatePages(data, static_cast<size_t>(length));
}

uint8_t* AudioReadRange(FILE* stream, uint64_t offset, uint64_t length) {
  if (length > std::numeric_limits<size_t>::max() - 1 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return nullptr;
  uint8_t* data = static_cast<uint8_t*>(malloc(length ? length : 1));
  if (!data) return nullptr;
  AudioPopulatePages(data, length);
  if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0 || fread(data, 1, length, stream) != length) {
    free(data);
    return nullptr;
  }
  return data;
}

int AudioReplaceFile(const char* path, const AudioBytes* pieces, size_t pieceCount, bool flushToDisk) {
  if (!path || !*path) return 0;
  FileReplace file;
  if (!FileReplaceBegin(&file, path, FileModeShared)) return 0;
  file.flushToDisk = flushToDisk;
  FILE* stream = FileReplaceStream(&file);
  int ok = stream != nullptr;
  for (size_t i = 0; ok && i < pieceCount; ++i) {
    ok = pieces[i].size == 0 || fwrite(pieces[i].data, 1, pieces[i].size, stream) == pieces[i].size;
  }
  if (!ok) {
    FileReplaceAbort(&file);
    return 0;
  }
  return FileReplaceCommit(&file);
}
