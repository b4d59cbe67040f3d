// The file module: existence and size of a file, whole-file reading and writing,
// unique temporary files, the parts of a path, file times, and the mapping of virtual
// web paths ("/fax.in/...") to the folders configured in the profile.
//
// Paths are 8-bit texts with '/' between folders. Sizes are 64-bit inside; a result
// that cannot hold a file's size refuses it rather than wrapping.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "common/times.h"

// ---- files -------------------------------------------------------------------------

// 1 when the file system knows the path (file, folder or anything else); 0 else and
// for a null path.
int FileExists(const char* path);
// The file's size in bytes; 0 when it cannot be opened or is not a regular file (a
// FIFO or device answers at once); -1 (last error "arithmetic overflow") when the size
// does not fit 31 bits.
int32_t FileGetSize(const char* path);
// A new heap block holding the whole file and one NUL behind it; *size (when given)
// gets the size once the file is open. Null when the file cannot be opened or is not a
// regular file (answered at once), is larger
// than 2 GiB - 2, memory runs out or the read comes up short. The caller frees it.
char* FileReadAll(const char* path, int32_t* size);
// Replaces the file by one holding the length bytes (written beside it, then renamed
// over it; a link at path is replaced, not followed). 1 when all were written; 0 and
// the old file untouched otherwise.
int FileWriteAll(const char* path, const void* data, size_t length);
// Creates a new file "orva<16 random hex digits>.<ext>" in this user's private folder
// below the temporary folder (ext "tmp" when null; one leading '.' skipped) and returns
// it open for binary writing; the full name goes into name when given (nothing is
// created when it does not fit). The file is created exclusively with mode 0600 and
// without following a link at its name; a taken name is followed by a fresh random
// one, so names planted by others never stop it. Null when no file could be created.
FILE* FileCreateTemp(char* name, size_t size, const char* extension);

// ---- paths ---------------------------------------------------------------------------

// Just behind the last '/' or '\' of the path; the path itself without either.
char* PathGetFileName(const char* path);
// Just behind the last '.' of the last path component (after the last '/' or '\');
// null when that component has no '.'.
char* PathGetExtension(const char* text);
// Renames the file to its path with the extension replaced (PathSetExtension); 1 on
// success, 0 when the new path does not fit or the rename fails.
int FileRenameExtension(const char* path, const char* extension);
// The file's last-write time; 0 when it cannot be opened for reading.
Time32 FileGetWriteTime(const char* path);
// A file time of the old platform (100-ns units since 1601) as seconds since 1970, cut
// to 32 bits; no zone conversion.
Time32 FileTimeToTime32(uint64_t fileTime);
// The path behind the running program's folder when the path starts with that folder
// (ignoring ASCII case); else the path itself (also null).
const char* PathStripProgramFolder(const char* path);

// ---- virtual paths ---------------------------------------------------------------------

struct VirtualPathEntry {
  const char* prefix;   // "/fax.in/": leading and trailing '/'
  const char* section;  // profile section of the folder setting
  const char* key;      // profile key of the folder setting
};
// The eight prefixes in the order that decides between them, then a row with a null
// prefix.
extern const VirtualPathEntry VirtualPathTable[];

// out gets the folder configured for the web path's prefix (first row whose prefix
// starts the web path, ignoring ASCII case) followed by the rest of the web path; out
// is returned. Null without a log line for a null argument or no matching prefix; null
// with "error: %s/%s not specified" when the folder setting is empty; null with a log
// line when the rest holds a ".." component or the whole path does not fit size.
char* MapVirtualPath(char* out, size_t size, const char* webPath);
// Replaces every virtual prefix in the text (case-sensitive) by its folder, within
// size; 1 when at least one was replaced. A prefix whose folder setting is empty is
// logged once and left standing. A result that does not fit size is refused whole:
// logged, 0, the text unchanged (a cut path would name another file).
int ReplaceVirtualPaths(char* text, size_t size);

// ---- small helpers ----------------------------------------------------------------------

// 0-15 for a hexadecimal digit of either case; -1 for anything else.
int HexDigitValue(int ch);
// 1 once *flag is nonzero (wanted nonzero) or zero (wanted 0), polled every 10 ms;
// 0 when timeoutMs passed first (at once for 0 when not yet so).
int WaitForFlag(const std::atomic<int>* flag, int wanted, uint32_t timeoutMs);
// Fills count bytes with random values from the kernel; returns buffer.
void* RandomBytes(void* buffer, size_t count);
