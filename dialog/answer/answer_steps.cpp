// Steps that several parts of the voice mailbox share: the farewell that ends a dialog,
// the key wait of the menus, numbers played as one item and the mailbox's own greeting.
#include <stdio.h>

#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/prompts.h"
#include "platform/clock.h"

void Farewell(DialogContext* ctx) {
  PlayPrompt(ctx, PromptCantHelpYou, AnswerPauseHalf);
  PlayPrompt(ctx, PromptBye, AnswerNoPause);
  ctx->WaitPlayed(ctx);
  PlatformSleepMs(AnswerHangUpDelayMs);
  ctx->HangUp(ctx);
}

int32_t AnswerMenuKey(DialogContext* ctx, int32_t timeoutMs) {
  int32_t key = ctx->GetKey(ctx, timeoutMs);
  if (key) PlatformSleepMs(AnswerAfterKeyMs);
  return key;
}

void AnswerPlayNumber(DialogContext* ctx, int32_t value, const char* suffix) {
  char item[24];
  snprintf(item, sizeof item, "%d%s", value, suffix);
  ctx->Play(ctx, item);
}

int32_t PlayOwnGreeting(DialogContext* ctx, const MailboxRecord* record) {
  if (!record->greeting[0]) return 0;
  return ctx->Play(ctx, record->greeting) ? 1 : 0;
}
