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
#include "dialog/framework/spool_name.h"

// Turns fixed-size request fields into bounded strings and derives the client address, document
// names and spool paths. Both document name functions build on DocumentNameForm: one only formats
// the text, the other also gives SpoolNameReserve a callback that maps a file name into the
// outgoing folder.
void CopyField(char* out, size_t outSize, const char* field, size_t fieldSize) {
  if (!out || !outSize) return;
  size_t length = field ? strnlen(field, fieldSize) : 0;
  // Leaves room for the terminator: with outSize 128, a text of 128 bytes or more is cut to 127
  // and the zero goes to index 127.
  if (length >= outSize) length = outSize - 1;
  if (length) memcpy(out, field, length);
  out[length] = 0;
}

std::string FieldText(const char* field, size_t fieldSize) {
  return field ? std::string(field, strnlen(field, fieldSize)) : std::string();
}

void RequestClientAddress(const JobRequest* request, char* out, size_t size) {
  if (!out || !size) return;
  // Emptied first, so a request older than JobVersionQueue with ip 0 yields the empty text.
  out[0] = 0;
  if (request->ip != 0) {
    Ipv4ToText(out, size, request->ip);
  } else if (request->version >= JobVersionQueue) {
    AddressToText(out, size, &request->address);
  }
}

namespace {

// The other files of a sent document beside its ".pdf".
const char* const kDocumentCompanions[] = {".tif", ".png", ".sff", ".report.pdf", nullptr};

// Writes the time part into the caller's head buffer: 5 March 2024, 14:07:09 gives
// "fax_20240305_140709_(", 21 characters of the 32 there. Callers must have refused size 0, or
// size - 1 would wrap to a huge limit.
SpoolNameForm DocumentNameForm(const char* target, Time32 when, char* head, size_t headSize, size_t size) {
  snprintf(head, headSize, "fax_%04d%02d%02d_%02d%02d%02d_(", TimeGetYear(when), TimeGetMonth(when),
           TimeGetDay(when), TimeGetHour(when), TimeGetMinute(when), TimeGetSecond(when));
  return SpoolNameForm{head, target ? target : "", ")", size - 1, ".pdf", kDocumentCompanions};
}

}  // namespace

void FaxDocumentName(const char* target, Time32 when, char* out, size_t size) {
  if (!out || !size) return;
  char head[32];
  SpoolNameForm form = DocumentNameForm(target, when, head, sizeof head, size);
  StrLCopy(out, SpoolNameStem(form, "").c_str(), size);
}

void FaxDocumentNameReserved(const char* target, Time32 when, char* out, size_t size) {
  if (!out || !size) return;
  char head[32];
  SpoolNameForm form = DocumentNameForm(target, when, head, sizeof head, size);
  // The callback answers an empty string when the name cannot be mapped to a path.
  std::string stem = SpoolNameReserve(form, [](const std::string& fileName) {
    char path[DorimexPathSize];
    std::string virtualPath = std::string(DorimexFaxOutFolder) + fileName;
    return MapVirtualPath(path, sizeof path, virtualPath.c_str()) ? std::string(path) : std::string();
  });
  StrLCopy(out, stem.c_str(), size);
}

int SpoolPath(const char* name, const char* extension, char* out, size_t size) {
  std::string virtualPath = std::string(DorimexFaxOutFolder) + name + extension;
  if (MapVirtualPath(out, size, virtualPath.c_str())) return 1;
  if (out && size) out[0] = 0;
  return 0;
}

// PathSetExtension edits in place, so it works on a local copy, which holds at most 259 characters
// of the base path.
std::string PathWithExtension(const char* basePath, const char* extension) {
  char path[DorimexPathSize];
  StrLCopy(path, basePath, sizeof path);
  PathSetExtension(path, sizeof path, extension);
  return path;
}
