// The owner's main menu: hear or change the PIN, hear, change or record the greeting,
// log in again. Five passes in a row without a valid choice end the dialog.
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/prompts.h"

namespace {

void OfferChoices(DialogContext* ctx, const MailboxRecord* mailbox) {
  PlayPrompt(ctx, PromptHearOrChangePin, AnswerPauseChoice);
  PlayPrompt(ctx, PromptPress1, AnswerPauseLong);
  PlayPrompt(ctx, mailbox->greeting[0] ? PromptHearOrChangeGreeting : PromptRecordGreeting, AnswerPauseChoice);
  PlayPrompt(ctx, PromptPress2, AnswerPauseLong);
  PlayPrompt(ctx, PromptRelogin, AnswerPauseChoice);
  PlayPrompt(ctx, PromptPress3, AnswerPauseLong);
  PlayPrompt(ctx, PromptHangUpIfYouWant, AnswerPauseLong);
}

}  // namespace

AnswerOutcome AnswerMainMenu(AnswerDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  for (;;) {
    if (DialogAbortRequested(ctx)) return AnswerCallOver;
    PlayPrompt(ctx, PromptMainMenu, AnswerPauseLong);
    AnswerReadMailbox(dialog);
    OfferChoices(ctx, &dialog->mailbox);
    int32_t key = AnswerMenuKey(ctx, AnswerKeyWaitMs);
    if (key == '1' || key == '2') {
      AnswerOutcome outcome = key == '1' ? PinMenu(ctx, &dialog->mailbox) : GreetingMenu(ctx, &dialog->mailbox);
      if (outcome == AnswerCallOver) return AnswerCallOver;
      dialog->menuFailures = 0;
      continue;
    }
    if (key == '3') {
      dialog->loginByPin = 1;
      return AnswerGoOn;
    }
    if (key) PlayPrompt(ctx, PromptInvalidChoice, AnswerPauseLong);
    if (++dialog->menuFailures >= AnswerMenuFailureLimit) {
      Farewell(ctx);
      return AnswerCallOver;
    }
  }
}
