// Reports events of the product's event source "TELMORA" to the event log: one
// insertion text and the user of the running process per event. The message texts
// themselves live in the event-log message library that registers the source.
#pragma once
#include <stdint.h>

// Reports one event with text as its one insertion string (null reports "?") and the
// process user's SID. 1 when reported; 0 when the source cannot be registered or the
// report fails (only the first such failure in the life of this copy is logged).
int ReportEventMessage(uint16_t type, uint16_t category, uint32_t id, const char* text);

// Reports "<code> <system message text for code>" (within 4096 bytes) as the event's text.
void ReportEventError(uint16_t type, uint16_t category, uint32_t id, uint32_t code);

// A heap copy (free() it) of the SID of the process's user, or null.
void* ProcessUserSid();
