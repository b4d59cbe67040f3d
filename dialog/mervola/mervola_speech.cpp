// The two small spoken sequences the dialog repeats: good-bye with hang-up, and the
// echo of a dialled digit.
#include "dialog/framework/prompts.h"
#include "dialog/mervola/mervola_dialog.h"

void ByeAndHangUp(DialogContext* ctx) {
  ctx->Play(ctx, MervolaPauseShort);
  PlayPrompt(ctx, PromptBye, MervolaByePause);
  ctx->WaitPlayed(ctx);
  ctx->HangUp(ctx);
}

void EchoDigitKey(DialogContext* ctx, char key) {
  if (key < '0' || key > '9') return;
  const char item[2] = {key, 0};
  ctx->Play(ctx, item);
}
