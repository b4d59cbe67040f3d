// The test mail slots over the stand-in host's mail writer.
#include "tests/dialog/framework/support/test_mail.h"

#include <gtest/gtest.h>

#include "standins/host/host_mail.h"

namespace {

struct MailRecord {
  MailMessage head;  // first, so that the slot's pointer is the record's
  HostMail* mail;
};
// Set by TestMailInstall and not owned; the box must outlive every use of the slots.
TestMailbox* gBox = nullptr;

// Valid only for messages made by SlotMailCreate, since the cast relies on the surrounding record.
MailRecord* RecordOf(MailMessage* message) { return reinterpret_cast<MailRecord*>(message); }

MailMessage* SlotMailCreate(const char* from, const char* to, const char* subject) {
  ++gBox->creates;
  if (gBox->refuseCreate) return nullptr;
  // The braces zero the record, so To starts out null.
  auto* record = new MailRecord{};
  record->mail = HostMailCreate(from, to, subject, "host@example.org");
  record->head.Subject = HostMailSubject(record->mail);
  return &record->head;
}

int32_t SlotMailAddPart(MailMessage* message, int32_t parent, const char* type, const char* content,
                        MailPartKind kind) {
  std::string error;
  int32_t handle = HostMailAddPart(RecordOf(message)->mail, parent, type, content, kind, &error);
  EXPECT_GE(handle, 0) << error;
  return handle;
}

// Files are numbered from the current list size, so the first is 1.eml, and clearing files starts
// again at 1.eml. A failed write shows up as a test failure; the caller still gets 1 and the path
// is still listed.
int32_t SlotMailSend(MailMessage* message, int32_t, int32_t) {
  std::string path = gBox->folder + "/" + std::to_string(gBox->files.size() + 1) + ".eml";
  std::string error;
  EXPECT_EQ(HostMailWrite(RecordOf(message)->mail, message->To, path.c_str(), &error), 1) << error;
  gBox->files.push_back(path);
  return 1;
}

int32_t SlotMailFree(MailMessage* message) {
  // Whoever sets To must clear it before freeing the message; this slot does not release it.
  EXPECT_EQ(message->To, nullptr);
  HostMailFree(RecordOf(message)->mail);
  delete RecordOf(message);
  return 1;
}

}  // namespace

void TestMailInstall(DialogContext* ctx, TestMailbox* box) {
  gBox = box;
  ctx->MailCreate = SlotMailCreate;
  ctx->MailAddPart = SlotMailAddPart;
  ctx->MailSend = SlotMailSend;
  ctx->MailFree = SlotMailFree;
}
