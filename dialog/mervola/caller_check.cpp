// Who the caller is: a registered number with a row of its own, or a caller who gets
// the template row's permissions after giving the access PIN (and may be registered
// on the way). Refused callers hear why and are hung up on.
#include <string.h>

#include "common/strings.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/account_records.h"
#include "dialog/framework/prompts.h"
#include "dialog/mervola/mervola_dialog.h"

namespace {

// 1 when the number can name a row of its own: not empty and not the template's key.
// An empty number would let every caller without a number use the row of the first
// one registered, and "*" would let its caller use and change the template.
int32_t CanOwnRow(const char* number) {
  return number[0] && strcmp(number, MervolaDefaultsKey) != 0;
}

// The refusal of a caller: row text, the reason spoken, good-bye and hang-up.
void Refuse(MervolaDialog* dialog, const char* rowText, const char* prompt) {
  MervolaLog(dialog->ctx, dialog->sortid, nullptr, "%s", rowText);
  if (prompt) PlayPrompt(dialog->ctx, prompt, 0);
  ByeAndHangUp(dialog->ctx);
}

// Asks the PIN up to three times. 1 right PIN; 0 when the dialog is over.
int32_t AskPin(MervolaDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  for (int wrong = 0;;) {
    char entered[MervolaPinSize];
    if (!DigitEntry(ctx, entered, sizeof entered, DigitEntryPin, nullptr)) return 0;
    if (DialogAbortRequested(ctx)) return 0;
    const int32_t right = MervolaPinEqual(entered, dialog->settings.pin, MervolaPinSize);
    memset(entered, 0, sizeof entered);
    if (right) return 1;
    PlayPrompt(ctx, PromptPinWrong, 0);
    ctx->WaitPlayed(ctx);
    if (++wrong >= MervolaPinAttempts) {
      Refuse(dialog, MervolaRowPinWrong, nullptr);
      return 0;
    }
  }
}

}  // namespace

int32_t MervolaPinEqual(const char* entered, const char* expected, size_t size) {
  // Both texts are compared as zero-padded fields of size bytes, every byte always.
  unsigned char difference = 0;
  bool enteredEnded = false;
  bool expectedEnded = false;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char a = enteredEnded ? 0 : static_cast<unsigned char>(entered[i]);
    const unsigned char b = expectedEnded ? 0 : static_cast<unsigned char>(expected[i]);
    enteredEnded = enteredEnded || a == 0;
    expectedEnded = expectedEnded || b == 0;
    difference |= static_cast<unsigned char>(a ^ b);
  }
  return difference == 0;
}

int32_t MervolaCheckCaller(MervolaDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  memset(&dialog->record, 0, sizeof dialog->record);
  dialog->registered = 0;
  if (CanOwnRow(ctx->CallerNumber) && MervolaLookup(ctx, &dialog->record, ctx->CallerNumber)) {
    dialog->registered = 1;
    return 1;
  }
  if (!MervolaLookup(ctx, &dialog->record, MervolaDefaultsKey)) {
    Refuse(dialog, MervolaRowNoTemplate, PromptSystemDown);
    return 0;
  }
  if (!dialog->settings.pin[0]) {
    Refuse(dialog, MervolaRowUnknownCaller, PromptSystemDenied);
    return 0;
  }
  if (!AskPin(dialog)) return 0;
  if (dialog->settings.autoEntry && CanOwnRow(ctx->CallerNumber)) {
    StrLCopy(dialog->record.phone_remote, ctx->CallerNumber, sizeof dialog->record.phone_remote);
    dialog->registered = MervolaInsert(ctx, &dialog->record) != 0;
  }
  return 1;
}
