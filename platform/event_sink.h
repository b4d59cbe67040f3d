// The event log on Linux. An event source is opened by name, reports events and is
// closed again. Each event becomes one line, in the file named by $ORVA_EVENTLOG_FILE
// (tests use that) or else in syslog:
//   <yyyy-mm-dd hh:mm:ss> <source> <Error|Warning|Information> category=<text>
//     event=<number> id=0x<id> user=<SID text or ->: <message>
// The message is the text that the source's registered message file holds for the id
// (English), with %1, %2, ... replaced by the insertion strings; line breaks inside it
// are written as the two characters "\n" (or "\r") so that an event stays one line.
// Without a registered text the line carries the insertion strings as they are.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum : uint16_t { EventTypeError = 1, EventTypeWarning = 2, EventTypeInformation = 4 };

// The registry key under the local machine that registers an event source.
#define ORVA_EVENTLOG_KEY_FORMAT "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s"

struct PlatformEventSource;

// Null (with the last error set) when the event log cannot be reached.
PlatformEventSource* PlatformEventSourceOpen(const char* sourceName);
// 1 when the event was written; 0 with the last error set otherwise.
int PlatformEventSourceReport(PlatformEventSource* source, uint16_t type, uint16_t category, uint32_t id,
                              const void* sid, size_t sidSize, const char* const* strings, int stringCount);
void PlatformEventSourceClose(PlatformEventSource* source);
