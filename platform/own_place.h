// The places the system makes for itself (lock files, the runtime folder, the private
// temporary folder, MutexNoLog, speech files, job folders) and the one rule by which each
// is trusted, however it was named (environment, default or fallback):
// - a folder is ours only when it is a folder (not a link) of this user that no one else
//   may write to;
// - a file at a name of ours is used only when it is a regular file of this user, with
//   one name, that no one else may open, as fstat shows it on the opened descriptor (the
//   open follows no link and never waits at a FIFO).
// Anything else at a name of ours inside a folder of ours (another user's file, a link, a
// FIFO, a folder) was planted there before the folder was closed: it is removed and the
// place made afresh. A place that someone else holds where we cannot clear it gives way
// to a fallback that every process of this user finds again by the same search, and a
// notice says once per process which place was taken and what is used instead (the text
// log writes the notices; this layer only collects them).
#pragma once
#include <stddef.h>
#include <sys/types.h>

// How many numbered fallbacks "<base>/orva-<uid>-<n>" (n = 1 ...) a search tries.
constexpr int kOwnPlaceFallbacks = 16;

// 1 when path is a folder (not a link) of this user that no one else may write to; with
// closed, one that no one else may even enter or read (no group or other bits at all).
// 0 with the last error set (access denied) otherwise. Looks only; changes nothing.
int OwnPlaceFolderIsOurs(const char* path, int closed);

// Makes the folder path with mode (0700 or 0755) when it is missing and gives 1 when it
// is ours then (mode 0700: closed to everyone else as well). Something else at the name
// (a link, a file, a FIFO, another user's folder, a folder of ours with looser rights
// than mode) is removed and the folder made afresh, but only when the folder that holds
// path is ours; else 0 with the last error set (access denied). Never follows a link.
int OwnPlaceMakeFolder(const char* path, mode_t mode);

// The per-user private folder below base, into buf (size bytes with the terminator):
// "<base>/orva-<uid>" made 0700 when missing; when that name is held by someone else and
// cannot be cleared, the first of "<base>/orva-<uid>-1" ... "-<kOwnPlaceFallbacks>" that
// is ours or can be made (the same one for every process of this user), with a notice.
// 0 with buf emptied and the last error set when none can be had.
int OwnPlacePrivateFolderIn(const char* base, char* buf, size_t size);

// The private temporary folder: OwnPlacePrivateFolderIn($TMPDIR, else /tmp).
int OwnPlaceTempFolder(char* buf, size_t size);

// The runtime folder, where locks shared by this user's processes live:
// $ORVA_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else /tmp/orva-<uid>, made 0700 when missing.
// One that is not ours (a link, another user's folder, a folder others may write to such
// as /tmp) is used neither as it is nor changed: the fallback is the "run" folder in the
// user's state folder ($XDG_STATE_HOME/TELMORA/run, else $HOME/.local/state/TELMORA/run)
// when it is ours or can be made, else OwnPlacePrivateFolderIn("/tmp")'s search, with a
// notice. Every process with the same environment gets the same folder. 0 with buf
// emptied and the last error set when none can be had.
int OwnPlaceRuntimeFolder(char* buf, size_t size);

// Opens the file at path, a name of ours inside a folder of ours, with flags (O_RDONLY or
// O_RDWR, and O_CREAT to make it, mode 0600) plus O_NOFOLLOW, O_NONBLOCK, O_CLOEXEC and
// O_NOCTTY (O_NONBLOCK stays set: such files are locked, not read in bulk). The
// descriptor is given only when fstat shows a regular file of this user with one name
// that no one else may open. Anything else at the name is removed when the folder
// holding it is ours (by one copy of this user at a time, under an exclusive lock on the
// folder waited for at most a second) and, with O_CREAT, the file is made afresh (or the
// one another copy made meanwhile is used). -1 with
// errno: ENOENT when it is missing (or was removed) and O_CREAT is not given, EACCES when
// the name stays taken, else the open's error.
int OwnPlaceOpenFile(const char* path, int flags);

// The lock file of the file guarded: "<guarded>.lock" through OwnPlaceOpenFile (O_RDWR |
// O_CREAT) when guarded's folder is ours; when it is not, the name stays taken or it is
// longer than the file system allows, the fallback "<runtime folder>/lock-<16 hex digits of guarded's path>" that every process
// of this user finds again (with a notice). -1 with errno set when neither can be had.
int OwnPlaceOpenLock(const char* guarded);

// The lock of the file guarded kept in the runtime folder, opened by OwnPlaceOpenFile
// (O_RDWR | O_CREAT): "<runtime>/<prefix>-<device>-<inode of guarded's folder>-<16 hex
// digits of guarded's name>", the same file for every process of this user whatever
// path it names guarded by. -1 with errno set when it cannot be had.
int OwnPlaceOpenRuntimeLock(const char* guarded, const char* prefix);

// Notes, once per process and taken place, that taken (what: "a link", "another user's
// folder", ...) could not be used and instead is used instead (null: nothing). Takes no
// lock (safe in a forked child and inside the log's own set-up); at most a few dozen
// notices are kept, later ones are dropped.
void OwnPlaceNoteTaken(const char* taken, const char* what, const char* instead);
// 1 while a notice waits to be taken.
int OwnPlaceNoticePending();
// Takes the oldest waiting notice as one line of text ("<taken> is taken (<what>); ...")
// into buf; 0 when none waits.
int OwnPlaceTakeNotice(char* buf, size_t size);
