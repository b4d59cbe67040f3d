// Whole files are written one way: into a new file beside the target, created
// exclusively and never through a link, flushed to disk (unless the writer says the
// file is made again as easily as it was made), then renamed over the target.
// A failure removes the new file and leaves the target as it was; a link standing at
// the target's name is replaced, never followed. New files of the same target that a
// killed writer left behind are removed by the next writer of that target.
#pragma once
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

// Modes of a new target; the process's umask applies to both.
constexpr mode_t FileModeShared = 0666;
constexpr mode_t FileModePrivate = 0600;

// One replacement in progress. The caller owns it; it holds no heap memory.
struct FileReplace {
  int fd;              // the new file, -1 when none is open
  FILE* stream;        // made by FileReplaceStream; it owns fd from then on
  char target[PATH_MAX];
  char temp[PATH_MAX];  // empty when no new file exists
  bool flushToDisk = true;  // set by FileReplaceBegin; a writer may clear it before the commit
};

// The new file of target "<folder>/<name>" is "<folder>/.<name>.orva-new.XXXXXX" (six
// random letters or digits): hidden, and in a form of our own, so that the clean-up of
// leftovers never takes a user's file such as "<name>.backup" or "<name>.old123".
constexpr char FileReplaceTempMarker[] = ".orva-new.";

// A new file of that form that nobody holds (its writer keeps an flock on it while it
// lives) and that is this many seconds old was left by a writer that died.
constexpr int FileReplaceStaleSeconds = 60;

// Removes the new files of target that killed writers left (FileReplaceRemoveStale
// with FileReplaceStaleSeconds), then creates the new file (read-write) beside target. It gets mode
// under the umask, or, when a regular file stands at target, that file's mode limited
// to mode (a private file never becomes readable to others). 1; 0 with the last error
// set when target is null, empty, ends in '/', names a folder, device, FIFO or socket
// (never replaced), or the new file cannot be created.
int FileReplaceBegin(FileReplace* file, const char* target, mode_t mode);
// The new file as a binary stdio stream, made on the first call; null when it cannot
// be made. Close it only through FileReplaceCommit or FileReplaceAbort.
FILE* FileReplaceStream(FileReplace* file);
// Copies the regular file standing at the target (not a link) into the new file and
// rewinds it, so that the caller can add to it. 1; 0 with the last error set when
// there is none (file not found) or it cannot be read whole.
int FileReplaceCopyTarget(FileReplace* file);
// Flushes the new file to disk (when flushToDisk), closes it and renames it over the target. 1; 0 (last
// error set) when any step failed: the new file is then removed and the target left.
int FileReplaceCommit(FileReplace* file);
// Flushes the new file to disk (when flushToDisk) and leaves it open, so that several
// files can be made durable side by side and then renamed together: a commit after it
// only closes and renames. 1; 0 (last error set) when the flush failed; the new file
// then stays for the caller's abort.
int FileReplaceFlush(FileReplace* file);
// Closes and removes the new file; the target stays as it was. Harmless after a commit
// or a second call.
void FileReplaceAbort(FileReplace* file);

// Writes length bytes of data as the whole file target (see above). 1 when the target
// now holds exactly those bytes; 0 and the target untouched otherwise.
int FileReplaceWhole(const char* target, const void* data, size_t length, mode_t mode);

// Removes the new files of target (the form above) that writers which died left beside it,
// when they are regular files older than ageSeconds that no living writer holds; the
// number removed.
int FileReplaceRemoveStale(const char* target, int ageSeconds);
// The same for any writer that names its files by a form of its own: removes from folder
// the regular files whose names isOurs accepts (context passed on), that are older than
// ageSeconds and that no living writer holds (its flock); the number removed. Never
// follows a link.
int FileRemoveStaleIn(const char* folder, bool (*isOurs)(const char* name, const void* context),
                      const void* context, int ageSeconds);
