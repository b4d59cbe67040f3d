// Notification e-mails: one German message with a plain-text and an HTML alternative,
// the recording or the fax files attached and, for faxes, a preview picture inside the
// HTML text, built through the host's mail slots and sent once per recipient.
#pragma once
#include <stdint.h>

#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"

// What a notification reports. The four negative kinds name an event; a kind of 0 or
// more (and any other value) is a call that could not be put through, the kind giving
// the reason (the NotifyReason values, or none).
typedef int32_t NotifyKind;
enum : NotifyKind {
  NotifyVoiceMessage = -1,  // value: length of the message in seconds
  NotifyFaxReceived = -2,   // value: number of pages
  NotifyFaxSent = -3,       // value: not used (0)
  NotifyFaxNotSent = -4,    // value: the JobStatus of the last attempt
};
enum : NotifyKind {
  NotifyReasonAbsent = 1,
  NotifyReasonNumberNotAllowed = 2,
  NotifyReasonNumberUnknown = 0x3481,
  NotifyReasonBusy = 0x3491,
  NotifyReasonNoTerminal = 0x3492,
  NotifyReasonNoFreeLine = 0x34A2,
};

// Mails the contacts: every address in their email fields that IsMailAddress accepts
// (split at ',' and ';', trimmed), each once ignoring case, in the order first met;
// printer names and folders in the same fields are skipped, and an address with a
// blank or a control byte inside is refused with a log line. Values from outside
// (numbers, station id, names) reach the subject without control bytes and the HTML
// text as text, markup bytes written as references. The first contact also
// names the extension or user shown in the body. attachments holds attachmentCount
// paths; NULL entries and files that do not exist are skipped (the mail then goes out
// without them). preview (a PNG file, or NULL) is shown inside the HTML text when the
// file exists. The caller's contact is looked up by ctx->CallerNumber, and ctx->
// RemoteStationId is trimmed in place. Nothing is built or sent, and nothing logged,
// for NULL contacts, a count below 1 or no address; nothing is sent when the host
// gives no message. Returns once every copy was handed to MailSend.
void SendNotificationMail(DialogContext* ctx, const ContactRecord* contacts, int32_t count,
                          const char* const* attachments, int32_t attachmentCount,
                          const char* preview, NotifyKind kind, int32_t value);

// 1 when the text holds at least one '.' and exactly one '@', wherever they are;
// nothing else is checked. 0 otherwise and for NULL.
int32_t IsMailAddress(const char* text);
