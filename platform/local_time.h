// Local time and the event log's syslog calls through the C library, with no thread ever
// inside them at a fork: they take the C library's time-zone lock (and syslog's), which a
// forked child would find held for good. Every such call of the system comes through here.
#pragma once
#include <stddef.h>
#include <time.h>

// localtime_r of t into *fields; 1, or 0 when t has no local time (*fields untouched).
int PlatformLocalTime(time_t t, struct tm* fields);
// gmtime_r of t into *fields (the C library takes the same lock for it); 1 or 0 as above.
int PlatformUtcTime(time_t t, struct tm* fields);
// mktime of *fields (normalized in place); -1 as mktime when they name no time.
time_t PlatformMakeLocalTime(struct tm* fields);
// timegm of *fields (read as UTC, normalized in place); -1 when they name no time.
time_t PlatformMakeUtcTime(struct tm* fields);
// strftime of pattern over *fields into out (size bytes); its length, 0 as strftime.
size_t PlatformFormatTime(char* out, size_t size, const char* pattern, const struct tm* fields);
// One syslog line under ident (openlog, syslog, closelog).
void PlatformSyslog(const char* ident, int option, int facility, int priority, const char* text);
