// The PIN menu: the owner hears the PIN and may draw a new one. A valid choice sets the
// failure counter to 1, so four more passes without a choice end the dialog.
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/prompts.h"

AnswerOutcome PinMenu(DialogContext* ctx, MailboxRecord* record) {
  int32_t failures = 0;
  int32_t changed = 0;
  for (;;) {
    if (failures >= AnswerMenuFailureLimit || DialogAbortRequested(ctx)) {
      Farewell(ctx);
      return AnswerCallOver;
    }
    ctx->ClearKeys(ctx);
    PlayPrompt(ctx, changed ? PromptYourNewPinIs : PromptYourPinIs, AnswerPauseHalf);
    changed = 0;
    SayDigits(ctx, record->pin);
    PlayPrompt(ctx, PromptChangePin, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress1, AnswerPauseLong);
    PlayPrompt(ctx, PromptHearPinAgain, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress2, AnswerPauseLong);
    PlayPrompt(ctx, PromptReturnToMain, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress0, AnswerPauseLong);
    int32_t key = AnswerMenuKey(ctx, AnswerKeyWaitMs);
    switch (key) {
      case '0':
        return AnswerGoOn;
      case '1':
        changed = NewPin(ctx, record);
        failures = 1;
        break;
      case '2':
        failures = 1;
        break;
      case 0:
        ++failures;
        break;
      default:
        PlayPrompt(ctx, PromptInvalidChoice, AnswerPauseLong);
        ++failures;
        break;
    }
  }
}
