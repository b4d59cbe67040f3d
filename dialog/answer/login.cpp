// The owner's login: by PIN (after leaving the announcement, for callers who are no
// contact, at every re-login and for mailboxes that always ask) or by the calling
// number, which creates the caller's mailbox with a new PIN when it has none.
#include "common/strings.h"
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/prompts.h"

namespace {

// PIN entries until one finds a mailbox, whose number becomes the mailbox in use. Five
// failures in a row end the dialog through Farewell.
AnswerOutcome LoginWithPin(AnswerDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  char found[AnswerNumberSize];
  for (int32_t failures = 0;;) {
    AnswerPinResult result = AnswerPinEntry(ctx, found, sizeof found);
    if (result == AnswerPinCallOver || DialogAbortRequested(ctx)) return AnswerCallOver;
    if (result == AnswerPinFound) break;
    ctx->Play(ctx, AnswerPause1000);
    PlayPrompt(ctx, PromptPinNotFound, AnswerPauseLong);
    if (++failures >= AnswerPinFailureLimit) {
      Farewell(ctx);
      return AnswerCallOver;
    }
  }
  StrLCopy(dialog->mailboxNumber, found, sizeof dialog->mailboxNumber);
  dialog->newMailbox = 0;
  dialog->menuFailures = 0;
  return AnswerGoOn;
}

}  // namespace

int32_t AnswerReadMailbox(AnswerDialog* dialog) {
  if (MailboxLookup(dialog->ctx, &dialog->mailbox, dialog->mailboxNumber)) return 1;
  StrLCopy(dialog->mailbox.phone_int, dialog->mailboxNumber, sizeof dialog->mailbox.phone_int);
  return 0;
}

AnswerOutcome AnswerLogin(AnswerDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  if (dialog->loginByPin) return LoginWithPin(dialog);

  StrLCopy(dialog->mailboxNumber, ctx->CallerNumber, sizeof dialog->mailboxNumber);
  if (!AnswerReadMailbox(dialog)) {
    PlayPrompt(ctx, PromptIAmTheMailbox, AnswerPauseHalf);
    AnswerCreateMailbox(ctx, dialog->mailboxNumber);
    AnswerReadMailbox(dialog);
    NewPin(ctx, &dialog->mailbox);
    dialog->newMailbox = 1;
  }
  if (dialog->mailbox.pin_always) {
    if (LoginWithPin(dialog) == AnswerCallOver) return AnswerCallOver;
  }
  return AnswerGoOn;
}
