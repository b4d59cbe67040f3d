// Zip archives: create an archive, add whole files one at a time (deflate level 9,
// the file's local last-write time as the entry time), close it. A thin layer over
// minizip; failures are reported by the result only.
#pragma once
#include <stdint.h>

struct ZipHandle;

// Creates the archive (append 0; an existing file is replaced) or opens an existing one
// to add entries behind those present (append != 0). The archive is built as a new
// file (mode 0600) beside archivePath and replaces it at ZipClose; a link at the name
// is replaced, never followed. Null when it cannot be opened.
ZipHandle* ZipOpen(const char* archivePath, int append);

// Adds the whole file as one entry named entryName (or, when null, by the path as
// given). 1 when the entry was written completely; 0 for a missing file or one that
// is not a regular file (no entry is added, nothing waits on a FIFO) or any read or write error (a damaged entry may remain).
int ZipAddFile(ZipHandle* zip, const char* filePath, const char* entryName);

// Writes the central directory, closes the file, puts it in place of the archive's
// name and frees the handle; 1 on success, 0 for a null handle or a failed close
// (nothing is then put in place). Call it for every handle, also after errors.
int ZipClose(ZipHandle* zip);

// The file's last-write time in local time as an MS-DOS date (high 16 bits) and time
// (low 16 bits); 0 when the file is not found.
uint32_t FileDosTime(const char* filePath);
