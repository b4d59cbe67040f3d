// Texts the fax-send module makes from a request: client address, document names and
// spool paths.
#include "dialog/dorimex/request_text.h"

#include <stdio.h>
#include <string.h>

#include "common/files.h"
#include "common/strings.h"
#include "common/times.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/framework/network_address.h"

void CopyField(char* out, size_t outSize, const char* field, size_t fieldSize) {
  if (!out || !outSize) return;
  size_t length = field ? strnlen(field, fieldSize) : 0;
  if (length >= outSize) length = outSize - 1;
  if (length) memcpy(out, field, length);
  out[length] = 0;
}

std::string FieldText(const char* field, size_t fieldSize) {
  return field ? std::string(field, strnlen(field, fieldSize)) : std::string();
}

void RequestClientAddress(const JobRequest* request, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (request->ip != 0) {
    Ipv4ToText(out, size, request->ip);
  } else if (request->version >= JobVersionQueue) {
    AddressToText(out, size, &request->address);
  }
}

void FaxDocumentName(const char* target, Time32 when, char* out, size_t size) {
  if (!out || !size) return;
  char full[DorimexDocNameSize + DorimexTargetSize];
  snprintf(full, sizeof full, "fax_%04d%02d%02d_%02d%02d%02d_(%s)", TimeGetYear(when), TimeGetMonth(when),
           TimeGetDay(when), TimeGetHour(when), TimeGetMinute(when), TimeGetSecond(when), target ? target : "");
  StrLCopy(out, full, size);
  MakeFileNameSafe(out);
}

int SpoolPath(const char* name, const char* extension, char* out, size_t size) {
  std::string virtualPath = std::string(DorimexFaxOutFolder) + name + extension;
  if (MapVirtualPath(out, size, virtualPath.c_str())) return 1;
  if (out && size) out[0] = 0;
  return 0;
}

std::string PathWithExtension(const char* basePath, const char* extension) {
  char path[DorimexPathSize];
  StrLCopy(path, basePath, sizeof path);
  PathSetExtension(path, sizeof path, extension);
  return path;
}
