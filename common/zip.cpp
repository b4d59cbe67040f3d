// Zip archive writer over minizip (stdio file functions, 64-bit offsets so that a log
// past 4 GiB still archives) and zlib's deflate. The archive is written as a new
// private file beside its name and takes that name only when closed whole.
#include "common/zip.h"

#include <minizip/zip.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include "common/file_replace.h"
#include "platform/local_time.h"
#include "platform/regular_file.h"

struct ZipHandle {
  zipFile archive;
  FileReplace file;  // the new archive beside its target, renamed over it by ZipClose
};

namespace {
constexpr size_t kReadBlock = 16384;
constexpr int kDeflateLevel = 9;

uint32_t DosTimeOf(time_t t) {
  struct tm local;
  if (!PlatformLocalTime(t, &local)) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // the earliest time a zip entry can carry
  if (year > 2107) year = 2107;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  uint32_t clock = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return date << 16 | clock;
}
// minizip's stdio functions over the new file's stream, which minizip is handed in
// place of a file name; the stream stays open until ZipClose renames the file.
voidpf ZCALLBACK OpenGivenStream(voidpf, const void* stream, int) { return const_cast<void*>(stream); }
int ZCALLBACK KeepStreamOpen(voidpf, voidpf) { return 0; }

}  // namespace

uint32_t FileDosTime(const char* filePath) {
  struct stat st;
  if (!filePath || stat(filePath, &st) != 0) return 0;
  return DosTimeOf(st.st_mtime);
}

ZipHandle* ZipOpen(const char* archivePath, int append) {
  if (!archivePath) return nullptr;
  ZipHandle* zip = static_cast<ZipHandle*>(malloc(sizeof(ZipHandle)));
  if (!zip) return nullptr;
  // The archives hold logs and settings: private to the user who makes them.
  FILE* stream = nullptr;
  if (FileReplaceBegin(&zip->file, archivePath, FileModePrivate) && (!append || FileReplaceCopyTarget(&zip->file)))
    stream = FileReplaceStream(&zip->file);
  zlib_filefunc64_def functions;
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = OpenGivenStream;
  functions.zclose_file = KeepStreamOpen;
  zip->archive = stream ? zipOpen2_64(stream, append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE, nullptr,
                                      &functions)
                        : nullptr;
  if (!zip->archive) {
    FileReplaceAbort(&zip->file);
    free(zip);
    return nullptr;
  }
  return zip;
}

int ZipAddFile(ZipHandle* zip, const char* filePath, const char* entryName) {
  if (!zip || !filePath) return 0;
  // Only a regular file is read (a FIFO or device answers at once); anything else adds
  // no entry, like a missing file.
  int fd = PlatformOpenRegularFile(filePath, nullptr);
  struct stat st;
  FILE* in = fd >= 0 && fstat(fd, &st) == 0 ? fdopen(fd, "rb") : nullptr;
  if (!in) {
    if (fd >= 0) close(fd);
    return 0;
  }
  uint32_t dosTime = DosTimeOf(st.st_mtime);
  zip_fileinfo info = {};
  info.dosDate = dosTime;
  int zip64 = static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull ? 1 : 0;
  if (dosTime == 0 || zipOpenNewFileInZip64(zip->archive, entryName ? entryName : filePath, &info, nullptr, 0,
                                            nullptr, 0, nullptr, Z_DEFLATED, kDeflateLevel, zip64) != ZIP_OK) {
    fclose(in);
    return 0;
  }
  unsigned char* block = static_cast<unsigned char*>(malloc(kReadBlock));
  int ok = block != nullptr;
  while (ok) {
    size_t got = fread(block, 1, kReadBlock, in);
    if (got > 0 && zipWriteInFileInZip(zip->archive, block, static_cast<unsigned>(got)) != ZIP_OK) ok = 0;
    if (got < kReadBlock) {
      if (ferror(in)) ok = 0;
      break;
    }
  }
  free(block);
  fclose(in);
  if (zipCloseFileInZip(zip->archive) != ZIP_OK) ok = 0;
  return ok;
}

int ZipClose(ZipHandle* zip) {
  if (!zip) return 0;
  int ok = zipClose(zip->archive, nullptr) == ZIP_OK ? 1 : 0;
  if (ok) {
    ok = FileReplaceCommit(&zip->file);
  } else {
    FileReplaceAbort(&zip->file);
  }
  free(zip);
  return ok;
}
