// Opening a file named from outside for reading: the open never waits (a FIFO or a
// device at the path answers at once) and anything but a regular file is refused.
#pragma once
#include <stdio.h>
#include <sys/stat.h>

// Opens path read-only, close-on-exec, in blocking mode once it is known to be a
// regular file; its status goes to st when given. -1 with the last error set when it
// cannot be opened (access denied for a folder, a FIFO, a device or a socket).
int PlatformOpenRegularFile(const char* path, struct stat* st);
// The same as a binary stdio stream; null with the last error set.
FILE* PlatformOpenRegularStream(const char* path);
