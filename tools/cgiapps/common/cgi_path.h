// Paths that the web server hands a gateway tool in its request values. A path names a
// file inside the folder the web server chose; a ".." step would lead out of it, so
// such a value is refused like a missing one.
#pragma once
#include <stddef.h>

// 1 when one of the path's steps (between '/' or '\' separators) is "..".
int CgiPathClimbsOut(const char* path);

// As CgiReadVariable, and a value holding a ".." step also counts as missing: 0 with
// buf emptied (when size > 0).
int CgiReadPathVariable(const char* name, char* buf, size_t size);

// 1 when path names a regular file (after links). Anything else (a pipe, a device, a
// folder, nothing) is no upload: reading it could wait for ever or read nothing sound.
int CgiPathIsRegularFile(const char* path);
