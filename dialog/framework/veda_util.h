// Small request utilities: service names, quote sanitisers for request texts, the
// request log file "veda.log" and the process-wide job counter. Also brings in the
// job status codes and call causes.
#pragma once
#include <stdint.h>

#include "dialog/framework/dialog_context.h"
#include "dialog/framework/job_status.h"

// German name of a service kind: 0 "", 1 "Statusabfrage", 100 "Unbekannter Dienst",
// 101 "Faxversand", 102 "Quindar", any other "Unbekannt".
const char* ServiceName(int32_t kind);

// Replaces every apostrophe of the zero-terminated text by a backtick, in place;
// returns a pointer to the text's terminating zero.
char* StrQuoteToBacktick(char* text);

// Does the same for the request's text fields contentType, sourceId, targetId, user,
// pass, email, client, clientId, sourceName, targetName, guid, tsid, iwa_name,
// iwa_domain and iwa_sid (clip stays as it is). Each field is read only within its
// array; a field that fills its array without a terminator is cut to end there.
// Returns a pointer to the terminating zero of iwa_sid.
char* RequestQuoteToBacktick(JobRequest* request);

// Appends "[dd.mm.yyyy hh:mm:ss] text\n" to "veda.log" in the log folder; the text is
// cut at 1023 bytes. Silent when the file cannot be opened.
void VedaLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The next number of the process-wide job counter: 0x10000, 0x10001, ... 0x1FFFF,
// then 0x10000 again. Safe to call from any thread.
uint32_t JobCounterNext();
