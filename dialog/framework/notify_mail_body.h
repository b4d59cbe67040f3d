// The two bodies of a notification mail (plain text and HTML), built from the facts
// that the message assembly gathered once. Shared by the notification mail only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "common/strlist.h"
#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"
#include "dialog/framework/notify_mail.h"

// Limits of the working texts, terminator included.
enum : size_t {
  kNotifyLineSize = 256,        // the subject, one formatted line or value
  kNotifySystemNameSize = 128,  // textSystemName
  kNotifySignatureSize = 4096,  // editSignature
  kNotifyDisplayNameSize = 128,
  kNotifyBodySize = 8192,       // one body without a preview picture
  kNotifyPreviewBodySize = 8224,  // with one, plus 4/3 of the picture's size
};

struct NotifyFacts {
  DialogContext* ctx;            // settings are read through it for each body
  NotifyKind kind;
  int32_t value;
  const char* subject;           // as the host holds it
  const char* number;            // the caller's (or the fax target's) number, may be ""
  const char* stationId;         // trimmed, may be ""
  const char* targetName;        // of the request, may be ""
  bool retry;                    // the failed attempt is repeated
  bool lastAttempt;              // the failed attempt was the last one
  int32_t attachmentCount;       // non-NULL attachments
  const char* previewName;       // file name of the preview picture, or NULL
  size_t bodySize;               // limit of one body, terminator included
  int32_t callerContactsFound;   // contacts found for the number
  const char* callerDisplayName; // display name of the first of them ("" when none)
  const ContactRecord* firstContact;
  int32_t contactCount;
  const char* firstDisplayName;  // display name of the first contact
  const StrList* recipients;
  int day, month, year, hour, minute;  // local time of the notification
  int32_t faxSeconds;            // a received fax: now minus the start of the call
};

// 1 for the kinds that report a call not put through (every kind but -1 to -4).
inline bool NotifyKindIsNotPutThrough(NotifyKind kind) {
  return kind < NotifyFaxNotSent || kind > NotifyVoiceMessage;
}

// The body of one alternative, cut at facts.bodySize - 1 bytes.
std::string NotifyBuildBody(const NotifyFacts& facts, bool html);
