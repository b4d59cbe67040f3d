// The start of a call-through dialog: an incoming caller is greeted at once; for a
// callback the caller is dialled first (three attempts), then greeted.
#include "dialog/framework/prompts.h"
#include "dialog/mervola/mervola_dialog.h"
#include "platform/clock.h"

namespace {

// Dials the caller back: a pause, then up to three attempts with a pause after each
// failed one. 1 when the caller answered.
int32_t DialCallerBack(DialogContext* ctx) {
  PlatformSleepMs(MervolaCallbackFirstDialMs);
  for (int attempt = 0; attempt < MervolaCallbackDials; ++attempt) {
    if (ctx->Dial(ctx, 0, ctx->CallerNumber, 0)) return 1;
    PlatformSleepMs(MervolaCallbackRetryMs);
  }
  return 0;
}

}  // namespace

int32_t MervolaGreet(MervolaDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  const char* greeting;
  if (ctx->Incoming) {
    ctx->Play(ctx, MervolaPauseIncoming);
    greeting = PromptHelloCallthrough;
  } else {
    if (!DialCallerBack(ctx)) {
      MervolaLog(ctx, 0, nullptr, "%s", MervolaRowCallbackFailed);
      return 0;
    }
    ctx->Play(ctx, MervolaPauseCallback);
    greeting = PromptHelloCallback;
  }
  PlayPrompt(ctx, greeting, 0);
  dialog->sortid = MervolaLog(ctx, 0, nullptr, nullptr);
  return 1;
}
