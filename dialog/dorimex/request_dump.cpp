// The request dump: one log line per field of the request, by request version.
#include "dialog/dorimex/request_dump.h"

#include <string>

#include "common/log.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/dorimex/request_text.h"
#include "dialog/framework/network_address.h"

// Writes the request to the log as labelled lines, top to bottom, without changing it. Fixed text
// fields go through FieldText by way of a local macro, while numbers go straight to LogPrintf.
// Three version thresholds decide which lines appear, so an older request gives a shorter dump.
void RequestDump(DialogContext* ctx, const JobRequest* request) {
  auto text = [](const char* field, size_t size) { return FieldText(field, size); };
// A macro rather than a function, because sizeof needs the member itself: the array's own size
// bounds the read, as a text may fill its array without a terminator. The temporary string lives
// until LogPrintf returns, so its c_str() stays valid for the call.
#define ORVA_DUMP_TEXT(label, field) \
  LogPrintf(label, text(request->field, sizeof request->field).c_str())
  LogPrintf("%s: request packet info:", ctx->LineName);
  LogPrintf("#version: %02x", static_cast<unsigned>(request->version));
  ORVA_DUMP_TEXT("#client: %s", client);
  ORVA_DUMP_TEXT("#client id: %s", clientId);
  ORVA_DUMP_TEXT("#user: %s", user);
  ORVA_DUMP_TEXT("#email: %s", email);
  // The IPv4 field wins when it is set; with ip 0, a request older than JobVersionQueue gets no ip
  // line.
  if (request->ip != 0) {
    char address[DorimexIpv4TextSize];
    LogPrintf("#ip: %s", Ipv4ToText(address, sizeof address, request->ip));
  } else if (request->version >= JobVersionQueue) {
    char address[DorimexAddressSize];
    LogPrintf("#ip: %s", AddressToText(address, sizeof address, &request->address));
  }
  ORVA_DUMP_TEXT("#content type: %s", contentType);
  LogPrintf("#content size: %d bytes", request->contentSize);
  if (request->version >= JobVersionOptions) LogPrintf("#options: 0x%08x", request->options);
  if (request->version >= JobVersionNames) ORVA_DUMP_TEXT("#guid: %s", guid);
  ORVA_DUMP_TEXT("#source id: %s", sourceId);
  if (request->version >= JobVersionNames) ORVA_DUMP_TEXT("#source name: %s", sourceName);
  ORVA_DUMP_TEXT("#target id: %s", targetId);
  if (request->version >= JobVersionNames) ORVA_DUMP_TEXT("#target name: %s", targetName);
  if (request->version >= JobVersionQueue) {
    LogPrintf("#RepeatCount: %d", static_cast<int32_t>(request->RepeatCount));
    LogPrintf("#RepeatMax: %d", request->RepeatMax);
    LogPrintf("#RepeatAfter: %d", request->RepeatAfter);
    ORVA_DUMP_TEXT("#tsid: %s", tsid);
    ORVA_DUMP_TEXT("#clip: %s", clip);
    LogPrintf("#authType: %d", request->authType);
    ORVA_DUMP_TEXT("#iwa_sid: %s", iwa_sid);
    ORVA_DUMP_TEXT("#iwa_name: %s", iwa_name);
    ORVA_DUMP_TEXT("#iwa_domain: %s", iwa_domain);
  }
#undef ORVA_DUMP_TEXT
}
