// Named temporary files in the temporary folder: a caller's prefix, six random
// characters and an extension ("faxTmpA1b2C3.tif"), created empty and exclusively.
#pragma once
#include <stddef.h>

// Creates "<temp folder>/<prefix>XXXXXX.<extension>" (extension without its dot) with
// mode 0600 and writes its path into buf. 1 on success; 0 with buf empty when the
// folder is unknown, the path does not fit or no file could be created.
int PlatformCreateTempFile(char* buf, size_t size, const char* prefix, const char* extension);
