// Column texts into record fields, and the small value rules of the record tables.
#include "dialog/framework/record_fields.h"

#include <string.h>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/framework/db_text.h"

// Turns column texts into record values: bounded copies for the arrays, small integers for flags,
// modes and media kinds. CopyDbFieldFresh leaves the size check to CopyDbField and differs only in
// what a refused text leaves behind.
void CopyDbField(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  if (!text) {
    out[0] = 0;
    return;
  }
  // The terminating zero needs a byte too: a field of 40 takes 39 characters, and a text of 40 is
  // refused and logged as > 39.
  if (strlen(text) >= size) {
    LogPrintf("error: DB field too long (> %d)", static_cast<int>(size - 1));
    return;
  }
  StrLCopy(out, text, size);
}

void CopyDbFieldFresh(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  out[0] = 0;
  CopyDbField(out, size, text);
}

int32_t YesFlag(const char* text) { return DbTextEqualNoCase(text, "yes"); }

int32_t ExecCallbackParse(const char* text) {
  if (DbTextEmpty(text) || DbTextEqualNoCase(text, "no")) return 0;
  // Must come before the number rule, which would read "yes" as 0.
  if (DbTextEqualNoCase(text, "yes")) return 1;
  return DbTextToInt(text);
}

int32_t MediaKind(const char* extension) {
  static const char* const kSound[] = {"wav", "pcm", "mp3"};
  static const char* const kFax[] = {"tif", "pdf"};
  for (const char* e : kSound)
    if (DbTextEqualNoCase(extension, e)) return MediaKindSound;
  for (const char* e : kFax)
    if (DbTextEqualNoCase(extension, e)) return MediaKindFax;
  return MediaKindOther;
}
