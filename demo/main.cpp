// Shows a few results of the common library on this machine.
#include <stdio.h>

#include "common/strings.h"
#include "common/times.h"
#include "platform/folders.h"

int main() {
  char folder[256];
  char line[64];
  PlatformCommonAppDataFolder(folder, sizeof folder);
  printf("common app data: %s\n", folder);
  StrLCopy(line, "bounded copy of a long text into eight bytes", 8);
  printf("StrLCopy into 8 bytes: \"%s\"\n", line);

  // Today's German date texts (Latin-1 bytes, as the system writes them).
  char text[128];
  Time32 now = TimeNow();
  printf("TimeFormatDate: %s\n", TimeFormatDate(now));
  printf("TimeFormatLong: %s\n", TimeFormatLong(now, text, sizeof text));
  printf("TimeFormatRelative, an hour ago: %s\n",
         TimeFormatRelative(text, sizeof text, now - 3600, now));
  return 0;
}
