// Reading the queue's default medium through the destination information of the CUPS
// library. The user's own media choice (lpoptions) is not asked for: the layout must
// agree with the paper the queue itself holds.
#include "platform/print_queue_media.h"

#include <stdio.h>

namespace {

PrintMedia FromSize(const cups_size_t& size) {
  PrintMedia media = {};
  snprintf(media.name, sizeof media.name, "%s", size.media);
  media.width = size.width;
  media.length = size.length;
  media.left = size.left;
  media.right = size.right;
  media.top = size.top;
  media.bottom = size.bottom;
  return media;
}

// A PWG or legacy media name alone: its size without margins.
bool FromName(const char* name, PrintMedia* media) {
  pwg_media_t* pwg = pwgMediaForPWG(name);
  if (!pwg) pwg = pwgMediaForLegacy(name);
  if (!pwg || pwg->width <= 0 || pwg->length <= 0) return false;
  *media = {};
  snprintf(media->name, sizeof media->name, "%s", pwg->pwg);
  media->width = pwg->width;
  media->length = pwg->length;
  return true;
}

int MemberInteger(ipp_t* collection, const char* name) {
  ipp_attribute_t* attr = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return attr ? ippGetInteger(attr, 0) : 0;
}

// A "media-col" value: its media-size and margins.
bool FromCollection(ipp_t* col, PrintMedia* media) {
  ipp_attribute_t* sizeAttr = col ? ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
  ipp_t* size = sizeAttr ? ippGetCollection(sizeAttr, 0) : nullptr;
  if (!size) return false;
  int width = MemberInteger(size, "x-dimension"), length = MemberInteger(size, "y-dimension");
  pwg_media_t* pwg = pwgMediaForSize(width, length);
  if (width <= 0 || length <= 0 || !pwg) return false;
  *media = {};
  snprintf(media->name, sizeof media->name, "%s", pwg->pwg);
  media->width = width;
  media->length = length;
  media->left = MemberInteger(col, "media-left-margin");
  media->right = MemberInteger(col, "media-right-margin");
  media->top = MemberInteger(col, "media-top-margin");
  media->bottom = MemberInteger(col, "media-bottom-margin");
  return true;
}

}  // namespace

PrintMedia PrintQueueMedia(http_t* http, cups_dest_t* dest) {
  PrintMedia media = PrintMediaA4();
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
  if (!info) return media;
  const char* name = nullptr;
  if (ipp_attribute_t* def = cupsFindDestDefault(http, dest, info, "media")) name = ippGetString(def, 0, nullptr);
  cups_size_t size;
  bool found = name && cupsGetDestMediaByName(http, dest, info, name, CUPS_MEDIA_FLAGS_DEFAULT, &size);
  if (found) media = FromSize(size);
  if (!found) {
    ipp_attribute_t* col = cupsFindDestDefault(http, dest, info, "media-col");
    found = col && FromCollection(ippGetCollection(col, 0), &media);
  }
  if (!found && name) FromName(name, &media);
  cupsFreeDestInfo(info);
  return media;
}
