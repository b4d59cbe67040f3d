// Shows a few results of the common library on this machine, and one event of the
// product's event source with its message text.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "common/event_report.h"
#include "platform/event_sink.h"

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

  // A sample of the event a failed log write reports, made up for the demo: nothing
  // failed. On a fresh installation this first event registers the event source
  // through libhestiva.so beside this program.
  const char* events = getenv("ORVA_EVENTLOG_FILE");
  if (events && *events) {
    int reported = ReportEventMessage(EventTypeError, 4, 0xC00203F5, " '/var/log/orva/demo.log' (5) Access is denied.");
    std::ifstream in(events);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    printf("sample event (made up for the demo; no log write failed) %s: %s\n",
           reported ? "reported" : "not reported", last.c_str());
  }
  return 0;
}
