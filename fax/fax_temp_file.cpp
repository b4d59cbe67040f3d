// Helpers shared by the fax document routines: a document held in memory passed
// through a temporary file.
#include <stdio.h>
#include <unistd.h>

#include "common/files.h"
#include "fax/fax_pages.h"

int FaxWriteTempFile(const uint8_t* data, int32_t length, const char* extension, char* name, size_t size) {
  FILE* file = FileCreateTemp(name, size, extension);
  if (!file) return 0;
  bool ok = length <= 0 || fwrite(data, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
  ok = fclose(file) == 0 && ok;
  if (!ok) unlink(name);
  return ok ? 1 : 0;
}
