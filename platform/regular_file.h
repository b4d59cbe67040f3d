// Opening files by name without ever waiting at the open and without being led
// elsewhere: a FIFO or a device at the path answers at once, anything but a regular
// file is refused, and the files the system keeps at names others can reach (logs, the
// key file) are never opened through a link planted at that name.
#pragma once
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

// Opens path read-only, close-on-exec, in blocking mode once it is known to be a
// regular file; its status goes to st when given. -1 with the last error set when it
// cannot be opened (access denied for a folder, a FIFO, a device or a socket).
int PlatformOpenRegularFile(const char* path, struct stat* st);
// The same as a binary stdio stream; null with the last error set.
FILE* PlatformOpenRegularStream(const char* path);

// Opens path with the caller's open flags (access mode, O_APPEND, O_CREAT with mode,
// O_CLOEXEC as the caller wants) plus O_NOFOLLOW and O_NOCTTY: a link at the name is
// refused, not followed. The open does not wait (O_NONBLOCK, cleared again once the
// descriptor is known to be a regular file by fstat); status to st when given. -1 with
// errno and the last error set when the name holds a link, a folder, a FIFO, a device
// or a socket (errno ELOOP, EISDIR, ENXIO or, for one opened anyway, EACCES).
int PlatformOpenRegularNoFollow(const char* path, int flags, mode_t mode, struct stat* st);
// The same as a stdio stream with the given fopen mode ("ab", "rb", ...); null with errno
// and the last error set.
FILE* PlatformOpenRegularNoFollowStream(const char* path, int flags, mode_t mode, const char* streamMode);
