// Reading the queue's default medium through the destination information of the CUPS
// library. The user's own media choice (lpoptions) is not asked for: the layout must
// agree with the paper the queue itself holds. The library's media database can pair a
// name with another entry's size, so no size is taken without checking it against the
// size its name stands for.
#include "platform/print_queue_media.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Sizes of a medium agree within 1 mm: PPD sizes in points are not whole hundredths.
constexpr int32_t kSizeTolerance = 100;

bool Near(int32_t a, int32_t b) { return llabs(int64_t{a} - b) <= kSizeTolerance; }

int MemberInteger(ipp_t* collection, const char* name) {
  ipp_attribute_t* attr = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return attr ? ippGetInteger(attr, 0) : 0;
}

// A "media-col" value: its media-size and margins, the name left empty. A size states
// both of its sides as integers; sides of 0 or less are kept as stated, for the paper
// to be refused rather than replaced by another.
bool FromCollection(ipp_t* col, PrintMedia* media) {
  ipp_attribute_t* sizeAttr = col ? ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
  ipp_t* size = sizeAttr ? ippGetCollection(sizeAttr, 0) : nullptr;
  if (!size || !ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER) ||
      !ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER))
    return false;
  *media = {};
  media->width = MemberInteger(size, "x-dimension");
  media->length = MemberInteger(size, "y-dimension");
  media->left = MemberInteger(col, "media-left-margin");
  media->right = MemberInteger(col, "media-right-margin");
  media->top = MemberInteger(col, "media-top-margin");
  media->bottom = MemberInteger(col, "media-bottom-margin");
  return true;
}

// The database entry for the named size, checked: its size must be the name's.
bool FromDatabase(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* name, int32_t width,
                  int32_t length, PrintMedia* media) {
  cups_size_t size;
  bool found = cupsGetDestMediaByName(http, dest, info, name, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
               Near(size.width, width) && Near(size.length, length);
  if (!found)
    found = cupsGetDestMediaBySize(http, dest, info, width, length, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
            Near(size.width, width) && Near(size.length, length);
  if (!found) return false;
  *media = {};
  media->width = size.width;
  media->length = size.length;
  media->left = size.left;
  media->right = size.right;
  media->top = size.top;
  media->bottom = size.bottom;
  return true;
}

// Copies name whole into out; a name that does not fit leaves out empty, for a cut name
// would be no name of the size.
void CopyWholeName(const char* name, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (name && strlen(name) < size) memcpy(out, name, strlen(name) + 1);
}

}  // namespace

bool PrintMediaNameWellFormed(const char* name, size_t size) {
  if (!name || !*name) return false;
  size_t length = 0;
  for (; length < size && name[length]; ++length) {
    unsigned char c = static_cast<unsigned char>(name[length]);
    if (c <= ' ' || c > '~') return false;
  }
  return length < size;
}

bool PrintMediaNameFits(const char* name, int32_t width, int32_t length) {
  pwg_media_t* pwg = name && *name ? pwgMediaForPWG(name) : nullptr;
  if (!pwg || strstr(name, "_borderless")) return false;
  return Near(pwg->width, width) && Near(pwg->length, length);
}

void PrintMediaName(const char* queueName, int32_t width, int32_t length, char* out, size_t size) {
  if (PrintMediaNameWellFormed(queueName, size) && PrintMediaNameFits(queueName, width, length)) {
    CopyWholeName(queueName, out, size);
    return;
  }
  pwg_media_t* pwg = pwgMediaForSize(width, length);
  CopyWholeName(pwg ? pwg->pwg : "", out, size);
}

PrintQueueMediaResult PrintQueueMedia(http_t* http, cups_dest_t* dest, PrintMedia* media) {
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
  if (!info) return PrintQueueMediaNone;
  const char* name = nullptr;
  if (ipp_attribute_t* def = cupsFindDestDefault(http, dest, info, "media")) name = ippGetString(def, 0, nullptr);
  PrintMedia found = {};
  bool stated = false;
  // The queue's own statement of its default paper, margins included.
  if (ipp_attribute_t* col = cupsFindDestDefault(http, dest, info, "media-col"))
    stated = FromCollection(ippGetCollection(col, 0), &found);
  // Else the named default, its margins from the database entry of the name's size.
  pwg_media_t* named = name ? pwgMediaForPWG(name) : nullptr;
  if (!named && name) named = pwgMediaForLegacy(name);
  if (!stated && named && !strstr(name, "_borderless")) {
    if (named->width <= 0 || named->length <= 0 ||
        !FromDatabase(http, dest, info, name, named->width, named->length, &found)) {
      found = {};
      found.width = named->width;
      found.length = named->length;
    }
    stated = true;
  }
  PrintQueueMediaResult result = PrintQueueMediaNone;
  if (stated && !PrintMediaUsable(found)) {
    result = PrintQueueMediaUnusable;
  } else if (stated) {
    PrintMediaName(name, found.width, found.length, found.name, sizeof found.name);
    if (found.name[0]) result = PrintQueueMediaFound;
  }
  cupsFreeDestInfo(info);
  if (result != PrintQueueMediaNone) *media = found;
  return result;
}
