// PINs of the voice mailbox: reading a PIN by keys and finding its mailbox, and drawing
// a new PIN for a mailbox. PINs are never written to the log.
#include <stdio.h>
#include <string.h>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/prompts.h"
#include "platform/clock.h"

// Collects keys until '#', then looks the PIN up. '#' alone leaves digits empty, which the lookup
// answers with not found.
AnswerPinResult AnswerPinEntry(DialogContext* ctx, char* out, size_t size) {
  if (size > 0) out[0] = 0;
  char digits[AnswerPinMaxDigits + 1] = "";
  size_t length = 0;
  int32_t timeouts = 0;
  PlayPrompt(ctx, PromptEnterPin, AnswerNoPause);
  for (;;) {
    if (DialogAbortRequested(ctx)) return AnswerPinCallOver;
    int32_t key = ctx->GetKey(ctx, AnswerKeyWaitMs);
    // The abort may arrive during the key wait; without this second check it could count as a
    // time-out or start a lookup.
    if (DialogAbortRequested(ctx)) return AnswerPinCallOver;
    if (key == '#') break;
    if (key) {
      // Keys beyond the maximum are dropped without notice, which keeps room for the terminator.
      if (length < AnswerPinMaxDigits) {
        digits[length++] = static_cast<char>(key);
        digits[length] = 0;
      }
      continue;
    }
    // Time-outs add up over the whole entry; a key press does not reset them.
    if (++timeouts >= AnswerPinTimeoutLimit) {
      Farewell(ctx);
      return AnswerPinCallOver;
    }
    PlayPrompt(ctx, length ? PromptEnterPinMore : PromptEnterPin, AnswerNoPause);
  }
  PlatformSleepMs(AnswerAfterKeyMs);
  return AnswerFindMailboxByPin(ctx, digits, out, size) ? AnswerPinFound : AnswerPinNotFound;
}

int32_t PinEntry(DialogContext* ctx, char* out, size_t size) {
  return AnswerPinEntry(ctx, out, size) == AnswerPinFound ? 1 : 0;
}

int32_t NewPin(DialogContext* ctx, MailboxRecord* record) {
  char pin[sizeof record->pin];
  for (int32_t attempt = 0; attempt < AnswerNewPinAttempts; ++attempt) {
    snprintf(pin, sizeof pin, "%d", static_cast<int>(PlatformRandom32() % AnswerNewPinModulus));
    // A PIN in use and a failed check both use up one attempt.
    if (AnswerPinTakenByOther(ctx, pin, record->phone_int)) continue;
    if (AnswerStorePin(ctx, record->phone_int, pin) == 1) {
      // The record changes only after the database has taken the PIN, so PinMenu never reads out
      // one that was not stored.
      StrLCopy(record->pin, pin, sizeof record->pin);
      return 1;
    }
  }
  LogPrintf("error: no new PIN stored for mailbox '%s' after %d attempts", record->phone_int,
            static_cast<int>(AnswerNewPinAttempts));
  return 0;
}
