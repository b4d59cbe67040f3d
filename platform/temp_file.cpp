// Named temporary files: mkstemps under the temporary folder.
#include "platform/temp_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/last_error.h"

// Builds a name pattern in the caller's buffer, lets mkstemps turn it into a new file, and closes
// the descriptor at once, so that the caller gets a path and owns the file behind it.
int PlatformCreateTempFile(char* buf, size_t size, const char* prefix, const char* extension) {
  if (!buf || size == 0) return 0;
  buf[0] = '\0';
  char folder[4096];
  if (!PlatformTempFolder(folder, sizeof folder)) return 0;
  // The dot counts too, because mkstemps looks for the six X just before the suffix: "tif" gives
  // 4.
  int suffixLength = extension && *extension ? static_cast<int>(strlen(extension)) + 1 : 0;
  int length = snprintf(buf, size, "%s/%sXXXXXX%s%s", folder, prefix ? prefix : "", suffixLength ? "." : "",
                        suffixLength ? extension : "");
  if (length < 0 || static_cast<size_t>(length) >= size) {
    buf[0] = '\0';
    return 0;
  }
  int fd = mkstemps(buf, suffixLength);
  if (fd < 0) {
    PlatformSetLastErrorFromErrno();
    buf[0] = '\0';
    return 0;
  }
  close(fd);
  return 1;
}
