// Shows a few results of the common library on this machine.
#include <stdio.h>

#include "common/strings.h"
#include "platform/folders.h"

int main() {
  char folder[256];
  char line[64];
  PlatformCommonAppDataFolder(folder, sizeof folder);
  printf("common app data: %s\n", folder);
  StrLCopy(line, "bounded copy of a long text into eight bytes", 8);
  printf("StrLCopy into 8 bytes: \"%s\"\n", line);
  return 0;
}
