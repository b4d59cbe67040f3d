// Zip archive writer over minizip (stdio file functions, 64-bit offsets so that a log
// past 4 GiB still archives) and zlib's deflate.
#include "common/zip.h"

#include <minizip/zip.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

struct ZipHandle {
  zipFile archive;
};

namespace {
constexpr size_t kReadBlock = 16384;
constexpr int kDeflateLevel = 9;

uint32_t DosTimeOf(time_t t) {
  struct tm local;
  if (!localtime_r(&t, &local)) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // the earliest time a zip entry can carry
  if (year > 2107) year = 2107;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  uint32_t clock = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return date << 16 | clock;
}
}  // namespace

uint32_t FileDosTime(const char* filePath) {
  struct stat st;
  if (!filePath || stat(filePath, &st) != 0) return 0;
  return DosTimeOf(st.st_mtime);
}

ZipHandle* ZipOpen(const char* archivePath, int append) {
  if (!archivePath) return nullptr;
  zipFile archive = zipOpen64(archivePath, append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
  if (!archive) return nullptr;
  ZipHandle* zip = static_cast<ZipHandle*>(malloc(sizeof(ZipHandle)));
  if (!zip) {
    zipClose(archive, nullptr);
    return nullptr;
  }
  zip->archive = archive;
  return zip;
}

int ZipAddFile(ZipHandle* zip, const char* filePath, const char* entryName) {
  if (!zip || !filePath) return 0;
  struct stat st;
  if (stat(filePath, &st) != 0) return 0;
  uint32_t dosTime = DosTimeOf(st.st_mtime);
  if (dosTime == 0) return 0;

  zip_fileinfo info = {};
  info.dosDate = dosTime;
  int zip64 = static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull ? 1 : 0;
  if (zipOpenNewFileInZip64(zip->archive, entryName ? entryName : filePath, &info, nullptr, 0, nullptr, 0,
                            nullptr, Z_DEFLATED, kDeflateLevel, zip64) != ZIP_OK) {
    return 0;
  }
  int ok = 1;
  FILE* in = fopen(filePath, "rb");
  if (!in) {
    ok = 0;
  } else {
    unsigned char* block = static_cast<unsigned char*>(malloc(kReadBlock));
    if (!block) ok = 0;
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
  }
  if (zipCloseFileInZip(zip->archive) != ZIP_OK) ok = 0;
  return ok;
}

int ZipClose(ZipHandle* zip) {
  if (!zip) return 0;
  int ok = zipClose(zip->archive, nullptr) == ZIP_OK ? 1 : 0;
  free(zip);
  return ok;
}
