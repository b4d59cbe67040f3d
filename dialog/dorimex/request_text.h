// Texts the fax-send module makes from a request: the client address, the name of a
// sent document in the spool, the spool paths of a name, and bounded copies of fixed
// text fields that need not end inside their array.
#pragma once
#include <stddef.h>

#include <string>

#include "common/times.h"
#include "dialog/framework/dialog_context.h"

// Copies the text of a fixed field of fieldSize bytes into out (outSize bytes), cut to
// fit and always terminated; the field is read only within its array.
void CopyField(char* out, size_t outSize, const char* field, size_t fieldSize);
// The text of a fixed field, read only within its array.
std::string FieldText(const char* field, size_t fieldSize);
#define ORVA_FIELD_TEXT(record, field) FieldText((record)->field, sizeof (record)->field)

// The client's address: the IPv4 text of ip when it is not 0, else (for a request of
// version 32 and above) the text of address, else the empty text.
void RequestClientAddress(const JobRequest* request, char* out, size_t size);

// "fax_YYYYMMDD_hhmmss_(<target>)" of the local time of when, within size - 1 bytes
// (the target is shortened, the closing bracket stays) and made safe as a file name.
void FaxDocumentName(const char* target, Time32 when, char* out, size_t size);
// The same name reserved in the outgoing fax spool (its ".pdf" created exclusively),
// with "_2", "_3", ... at its end when a document of that name exists already; the
// plain name when the spool folder is not configured.
void FaxDocumentNameReserved(const char* target, Time32 when, char* out, size_t size);

// The path behind the outgoing fax spool of "<name><extension>" into out; 1, or 0 (out
// empty) when the spool folder is not configured or the path does not fit.
int SpoolPath(const char* name, const char* extension, char* out, size_t size);

// The base path with its extension replaced (".pdf", ".tif", ".report.pdf", ...).
std::string PathWithExtension(const char* basePath, const char* extension);
