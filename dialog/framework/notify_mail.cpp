// Assembly of a notification mail: the recipients from the contacts' email fields, the
// caller's contact, the subject, the MIME tree through the host's mail slots, the two
// bodies, the attachments and one send per recipient.
#include "dialog/framework/notify_mail.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/strlist.h"
#include "common/times.h"
#include "dialog/framework/contact_names.h"
#include "dialog/framework/mail_header.h"
#include "dialog/framework/notify_mail_body.h"

namespace {

constexpr const char* kAddressDelimiters = ",;";
// Both the size of the record array and the limit given to the lookups; only the first record is
// read here, for the caller's name.
constexpr int32_t kCallerContactsWanted = 2;
constexpr int32_t kTargetNameMinVersion = 17;  // targetName is filled from version 17 on
constexpr int32_t kOptionsMinVersion = 18;     // options are filled from version 18 on

constexpr const char* kTypeMixed = "multipart/mixed";
constexpr const char* kTypeAlternative = "multipart/alternative";
constexpr const char* kTypeRelated = "multipart/related";
constexpr const char* kTypePlain = "text/plain; charset=ISO-8859-1";
constexpr const char* kTypeHtml = "text/html; charset=ISO-8859-1";
// The parent given for parts that hang directly on the message; other parts name the id that
// MailAddPart returned for their container.
constexpr int32_t kMessageItself = 0;

// Adds the mail addresses among the entries of one email field to the list. An
// address with a blank or a control byte inside would add to the header it goes into:
// it is refused with a log line, and the mail goes to the others.
void AddAddresses(DialogContext* ctx, StrList* recipients, const char* field) {
  StrList entries;
  SplitTokens(&entries, field, kAddressDelimiters);
  for (int i = 0; i < StrListCount(&entries); ++i) {
    // As large as the whole email field, so one entry of that field cannot be cut into a different
    // address.
    char entry[sizeof(ContactRecord::email)];
    StrLCopy(entry, StrListGet(&entries, i), sizeof entry);
    StrTrimSpace(entry);
    // Entries that do not look like an address are skipped silently; only those that do, but hold
    // a blank or control byte, are logged.
    if (!IsMailAddress(entry)) continue;
    if (MailAddressIsPlain(entry)) {
      StrListAdd(recipients, entry);
    } else {
      LogPrintf("%s: error: mail address <%s> refused", ctx->LineName, entry);
    }
  }
  StrListFree(&entries);
}

// Reads number, stationId and targetName without a NULL check, so the caller must set them, to an
// empty text where there is no value. The line is cut to kNotifyLineSize and returned as a copy.
std::string Subject(const NotifyFacts& f) {
  char line[kNotifyLineSize];
  const bool number = *f.number != 0;
  const bool station = *f.stationId != 0;
  const bool target = *f.targetName != 0;
  switch (f.kind) {
    case NotifyFaxReceived:
      if (station && number) {
        snprintf(line, sizeof line, "Fax empfangen von %s ('%s')", f.number, f.stationId);
      } else if (station) {
        snprintf(line, sizeof line, "Fax empfangen von '%s'", f.stationId);
      } else if (number) {
        snprintf(line, sizeof line, "Fax empfangen von %s", f.number);
      } else {
        snprintf(line, sizeof line, "Fax empfangen");
      }
      break;
    case NotifyFaxSent:
    case NotifyFaxNotSent: {
      const char* verb = f.kind == NotifyFaxSent ? "Fax versandt an" : "Fax nicht versandt an";
      if (target) {
        snprintf(line, sizeof line, "%s %s (%s)", verb, f.number, f.targetName);
      } else {
        snprintf(line, sizeof line, "%s %s", verb, f.number);
      }
      // The two notes are independent and apply only to a fax that was not sent; if both flags are
      // set, both are appended.
      if (f.kind == NotifyFaxNotSent && f.retry) StrLCat(line, " [Wird wiederholt]", sizeof line);
      if (f.kind == NotifyFaxNotSent && f.lastAttempt) StrLCat(line, "  [Letzter Versuch]", sizeof line);
      break;
    }
    // Every kind not handled above is worded as a missed call.
    default:
      if (number) {
        snprintf(line, sizeof line, "Anruf in Abwesenheit von %s", f.number);
      } else {
        snprintf(line, sizeof line, "Anruf in Abwesenheit");
      }
      // The count covers only files that exist, so a recording that is not on disk gives "ohne
      // Nachricht".
      if (!f.attachmentCount) StrLCat(line, " ohne Nachricht", sizeof line);
      break;
  }
  // Numbers, station ids and target names come from outside: none ends the header.
  MailHeaderTextClean(line);
  return line;
}

// Builds the message on the host and sends one copy per recipient.
void BuildAndSend(DialogContext* ctx, NotifyFacts* f, const char* const* attachments,
                  int32_t attachmentCount, const char* preview) {
  std::string subject = Subject(*f);
  MailMessage* message = ctx->MailCreate(nullptr, nullptr, subject.c_str());
  if (!message) return;
  // Points into the message or the local subject, so the bodies may use it, but it must not be
  // read once this function has returned.
  f->subject = message->Subject ? message->Subject : subject.c_str();

  ctx->MailAddPart(message, kMessageItself, kTypeMixed, nullptr, MailPartText);
  int32_t alternative = ctx->MailAddPart(message, kMessageItself, kTypeAlternative, nullptr, MailPartText);
  bool built = true;
  try {
    // The plain body is added before the HTML one, because multipart/alternative lists its
    // versions in rising order of preference and mail programs show the last they can handle.
    std::string plain = NotifyBuildBody(*f, false);
    ctx->MailAddPart(message, alternative, kTypePlain, plain.c_str(), MailPartText);
    std::string html = NotifyBuildBody(*f, true);
    // With a preview, a multipart/related container holds the HTML and its picture together, and
    // takes the place of the bare HTML part in the alternative.
    if (preview) {
      int32_t related = ctx->MailAddPart(message, alternative, kTypeRelated, nullptr, MailPartText);
      ctx->MailAddPart(message, related, kTypeHtml, html.c_str(), MailPartText);
      ctx->MailAddPart(message, related, nullptr, preview, MailPartInlineFile);
    } else {
      ctx->MailAddPart(message, alternative, kTypeHtml, html.c_str(), MailPartText);
    }
  } catch (const std::bad_alloc&) {
    built = false;  // a body could not be allocated: send nothing
  }
  // After a failed allocation the message is still freed below; only the attachments and the
  // sending are skipped.
  if (built) {
    for (int32_t i = 0; i < attachmentCount; ++i) {
      if (attachments[i]) ctx->MailAddPart(message, kMessageItself, nullptr, attachments[i], MailPartAttachFile);
    }
    for (int i = 0; i < StrListCount(f->recipients); ++i) {
      // One message is reused with a new To each time, so no recipient sees the others' addresses.
      // The text still belongs to the recipient list.
      message->To = StrListGet(f->recipients, i);
      ctx->MailSend(message, 0, 0);
    }
  }
  // To was only borrowed from the list, so it is cleared before the host frees the message.
  message->To = nullptr;
  ctx->MailFree(message);
}

}  // namespace

// Counts characters only: exactly one @ and at least one stop, anywhere. "a.b@host" passes and
// "user@localhost" does not. Blanks and control bytes are not tested here; AddAddresses does that
// afterwards.
int32_t IsMailAddress(const char* text) {
  if (!text) return 0;
  int atSigns = 0;
  int stops = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '@') ++atSigns;
    if (*p == '.') ++stops;
  }
  return atSigns == 1 && stops >= 1;
}

// Collects everything into one NotifyFacts and then hands it to BuildAndSend. The facts mostly
// point at local buffers, the recipient list and the dialog record, so they are valid only during
// this call.
void SendNotificationMail(DialogContext* ctx, const ContactRecord* contacts, int32_t count,
                          const char* const* attachments, int32_t attachmentCount,
                          const char* preview, NotifyKind kind, int32_t value) {
  if (!ctx || !contacts || count < 1) return;
  StrList recipients;
  // The flags ask for unique entries regardless of case, so that contacts sharing an address lead
  // to one mail.
  StrListInit(&recipients, 1, StrListUnique | StrListNoCase);
  for (int32_t i = 0; i < count; ++i) {
    if (*contacts[i].email) AddAddresses(ctx, &recipients, contacts[i].email);
  }
  // Without a usable address no message is created on the host.
  if (StrListCount(&recipients) == 0) {
    StrListFree(&recipients);
    return;
  }

  // Zeroed first, so that whatever is not filled below reads as absent: no contacts found, no
  // retry, not the last attempt.
  NotifyFacts f = {};
  f.ctx = ctx;
  f.kind = kind;
  f.value = value;
  f.number = ctx->CallerNumber;
  f.recipients = &recipients;
  f.firstContact = &contacts[0];
  f.contactCount = count;
  // Only files that are there go out: the host could not send a message whose file is
  // missing, and the notification would be lost with it.
  std::vector<const char*> present;
  for (int32_t i = 0; attachments && i < attachmentCount; ++i) {
    if (attachments[i] && FileExists(attachments[i])) present.push_back(attachments[i]);
  }
  // A missing picture is treated as no preview at all, which also selects the simpler MIME tree
  // and the normal body size.
  if (preview && !FileExists(preview)) preview = nullptr;
  f.attachmentCount = static_cast<int32_t>(present.size());

  ContactRecord callerContacts[kCallerContactsWanted];
  // Without a number the records stay unfilled; callerContactsFound is then 0, which keeps them
  // from being read below.
  if (*ctx->CallerNumber) {
    f.callerContactsFound = ContactsByPhone(ctx, callerContacts, kCallerContactsWanted, ctx->CallerNumber);
    // Fax numbers are searched only for a received fax, and only when the phone search found
    // nobody.
    if (kind == NotifyFaxReceived && f.callerContactsFound == 0) {
      f.callerContactsFound = ContactsByFax(ctx, callerContacts, kCallerContactsWanted, ctx->CallerNumber);
    }
  }
  char callerName[kNotifyDisplayNameSize] = "";
  if (f.callerContactsFound > 0) ContactDisplayName(ctx, &callerContacts[0], callerName, sizeof callerName);
  f.callerDisplayName = callerName;
  char firstName[kNotifyDisplayNameSize] = "";
  ContactDisplayName(ctx, &contacts[0], firstName, sizeof firstName);
  f.firstDisplayName = firstName;

  // The clock is read once, so date, time and duration agree even if a minute or day ends
  // meanwhile.
  Time32 now = TimeNow();
  f.day = TimeGetDay(now);
  f.month = TimeGetMonth(now);
  f.year = TimeGetYear(now);
  f.hour = TimeGetHour(now);
  f.minute = TimeGetMinute(now);
  f.faxSeconds = now - ctx->StartTime;

  // Trims the dialog record itself, so later readers of the station id see the trimmed text too.
  if (*ctx->RemoteStationId) StrTrimSpace(ctx->RemoteStationId);
  f.stationId = ctx->RemoteStationId;
  f.targetName = "";
  const JobRequest* request = ctx->Request;
  // The version is tested before the field is read, since an older request does not fill it. A
  // version 17 request supplies the target name, while retry and lastAttempt stay 0.
  if (request && request->version >= kTargetNameMinVersion && *request->targetName) {
    f.targetName = request->targetName;
  }
  if (request && request->version >= kOptionsMinVersion) {
    f.retry = (request->options & JobOptionWillRetry) != 0;
    f.lastAttempt = (request->options & JobOptionFinishedFailed) != 0;
  }

  f.previewName = preview ? PathGetFileName(preview) : nullptr;
  f.bodySize = kNotifyBodySize;
  if (preview) {
    int32_t pictureBytes = FileGetSize(preview);
    // Leaves room for the picture at four characters per three bytes, the Base64 ratio: 30000
    // bytes add 40000. A size of 0 or below adds nothing, and the cast makes the product a size_t,
    // so it cannot overflow an int32_t.
    f.bodySize = kNotifyPreviewBodySize + 4 * static_cast<size_t>(pictureBytes > 0 ? pictureBytes : 0) / 3;
  }

  // The list is freed only afterwards, because the facts and each To point into it.
  BuildAndSend(ctx, &f, present.data(), f.attachmentCount, preview);
  StrListFree(&recipients);
}
