// The mail slots: a MailMessage record per message, whose To a module may point at an
// address of its own before each send; every send writes one .eml into <out>/mail.
#include <string.h>

#include <algorithm>

#include "standins/host/host_internal.h"
#include "standins/host/host_slots.h"

namespace {

// The host's record behind a MailMessage pointer, or NULL (a finding) when the dialog
// holds no such message.
HostMailRecord* FindMail(HostDialog* d, MailMessage* message, const char* slot) {
  // The pointer is only compared with the records on this dialog's list, not read, so the slots
  // touch a message's fields only after a match.
  for (HostMailRecord* record : d->mails) {
    if (&record->head == message) return record;
  }
  HostFinding(d, std::string(slot) + " with a message the host did not create or already freed");
  return nullptr;
}

}  // namespace

// The dialog's list holds the record, and the module gets the address of the head inside it. That
// address identifies the message in the later slots until HostSlotMailFree.
MailMessage* HostSlotMailCreate(const char* from, const char* to, const char* subject) {
  HostDialog* d = HostSlotEnter("MailCreate", nullptr);
  if (!d) return nullptr;
  auto* record = new HostMailRecord;
  record->mail = HostMailCreate(from, to, subject, d->host->config.defaultSender.c_str());
  if (to) {
    record->createdTo = to;
    // Points into the record's own copy, so To outlives the caller's argument. HostSlotMailFree
    // later compares against this same pointer.
    record->head.To = record->createdTo.c_str();
  }
  // Borrowed from the HostMail, so it is valid only until HostMailFree.
  record->head.Subject = HostMailSubject(record->mail);
  d->mails.push_back(record);
  HostLog(d, std::string("MailCreate from ") + (from ? from : "(default)") + " to " + (to ? to : "(later)") +
                 " subject '" + (subject ? subject : "") + "'");
  return &record->head;
}

int32_t HostSlotMailAddPart(MailMessage* message, int32_t parent, const char* contentType, const char* content,
                            MailPartKind kind) {
  HostDialog* d = HostSlotEnter("MailAddPart", nullptr);
  if (!d) return -1;
  HostMailRecord* record = FindMail(d, message, "MailAddPart");
  if (!record) return -1;
  std::string error;
  int32_t handle = HostMailAddPart(record->mail, parent, contentType, content, kind, &error);
  // A refused part is reported as a finding and still logged below with its -1; the message itself
  // can be used further.
  if (handle < 0) HostFinding(d, "MailAddPart: " + error);
  std::string shown = kind == MailPartText ? (content ? std::to_string(strlen(content)) + " bytes" : "container")
                                           : std::string(content ? content : "NULL");
  HostLog(d, "MailAddPart parent " + std::to_string(parent) + " " + (contentType ? contentType : "(no type)") +
                 " kind " + std::to_string(kind) + " " + shown + " -> " + std::to_string(handle));
  return handle;
}

int32_t HostSlotMailSend(MailMessage* message, int32_t zero, int32_t zero2) {
  HostDialog* d = HostSlotEnter("MailSend", nullptr);
  if (!d) return 0;
  HostMailRecord* record = FindMail(d, message, "MailSend");
  if (!record) return 0;
  // Reported only; the send goes on.
  if (zero != 0 || zero2 != 0) HostFinding(d, "MailSend with non-zero options");
  // The address is read from the record at each send, so whatever the module has put into To by
  // now counts, not the address given at creation.
  if (!message->To || !*message->To) {
    HostFinding(d, "MailSend without a recipient");
    return 0;
  }
  int number;
  {
    // The counter belongs to the host rather than to the dialog, so the number is drawn under the
    // host's lock; rendering and writing happen outside it. A failed send leaves a gap in the
    // numbers.
    std::lock_guard<std::mutex> lock(d->host->mutex);
    number = ++d->host->mailCount;
  }
  std::string path = HostOutputFile(d->host, "mail", number, std::string(message->To) + ".eml");
  std::string error;
  if (!HostMailWrite(record->mail, message->To, path.c_str(), &error)) {
    HostLog(d, "MailSend to " + std::string(message->To) + " failed: " + error);
    return 0;
  }
  HostLog(d, "MailSend to " + std::string(message->To) + " -> " + path);
  return 1;
}

int32_t HostSlotMailFree(MailMessage* message) {
  HostDialog* d = HostSlotEnter("MailFree", nullptr);
  if (!d) return 0;
  HostMailRecord* record = FindMail(d, message, "MailFree");
  if (!record) return 0;
  // Compares pointers, not texts: a module buffer holding the same address is still a finding. The
  // message is freed either way.
  if (message->To && message->To != record->createdTo.c_str()) {
    HostFinding(d, "MailFree while To still points at the module's address");
  }
  HostLog(d, "MailFree");
  // The record leaves the list before it is deleted, so FindMail never walks over a dead entry.
  // The find always succeeds because FindMail took the record from this list.
  d->mails.erase(std::find(d->mails.begin(), d->mails.end(), record));
  HostMailFree(record->mail);
  delete record;
  return 1;
}
