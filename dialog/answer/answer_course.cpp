// The course of one voice mailbox dialog: settings, message taking for the called or
// the redirecting number, then the owner's login, the login row, the messages and the
// main menu, from which a re-login leads back to the login.
#include "common/strings.h"
#include "common/times.h"
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/prompts.h"

namespace {

// Message taking for the called number when it has contacts, else for a non-empty
// redirecting number. AnswerGoOn when no message was taken or the caller asked to log
// in (loginByPin is then set); AnswerCallOver when the call has ended.
AnswerOutcome TakeMessageIfForSomebody(AnswerDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  const char* number = ctx->CalledNumber;
  int32_t count = ContactsByPhone(ctx, dialog->contacts, AnswerMaxContacts, number);
  if (count == 0) {
    if (!ctx->RedirectingNumber[0]) return AnswerGoOn;
    number = ctx->RedirectingNumber;
    count = ContactsByPhone(ctx, dialog->contacts, AnswerMaxContacts, number);
  }
  if (!TakeMessage(ctx, number, dialog->contacts, count, 0)) return AnswerCallOver;
  dialog->loginByPin = 1;
  return AnswerGoOn;
}

// The owner's login row in the call log.
void WriteLoginRow(AnswerDialog* dialog) {
  ContactRecord* pseudo = &dialog->contacts[0];
  *pseudo = ContactRecord{};
  StrLCopy(pseudo->userid, LogfileNoUserId, sizeof pseudo->userid);
  StrLCopy(pseudo->phone_int, dialog->mailboxNumber, sizeof pseudo->phone_int);
  LogfileWrite(dialog->ctx, 0, pseudo, AnswerResultLogin, nullptr, 1);
}

}  // namespace

void AnswerRunDialog(AnswerDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  AnswerLoadSettings(ctx);
  dialog->now = TimeNow();
  dialog->secondsOfDay = static_cast<uint32_t>(TimeGetSecondsOfDay(dialog->now));
  dialog->midnight = static_cast<uint32_t>(dialog->now) - dialog->secondsOfDay;
  ctx->Play(ctx, AnswerPause700);

  if (TakeMessageIfForSomebody(dialog) == AnswerCallOver) return;

  int32_t callerContacts = ContactsByPhone(ctx, dialog->contacts, AnswerMaxContacts, ctx->CallerNumber);
  PlayGreetingByTime(ctx, dialog->secondsOfDay);
  ctx->Play(ctx, AnswerPause500);
  if (callerContacts == 0) dialog->loginByPin = 1;
  if (dialog->loginByPin) PlayPrompt(ctx, PromptIAmTheMailbox, AnswerPauseHalf);

  for (;;) {
    if (AnswerLogin(dialog) == AnswerCallOver) return;
    WriteLoginRow(dialog);
    AnswerPlayMessages(dialog);
    if (AnswerMainMenu(dialog) == AnswerCallOver) return;
  }
}
