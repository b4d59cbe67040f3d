// Key entry of a target number or the access PIN: the announcement (with the redial and
// callback offers), keys up to '#', '*' to start over, and the end after four silent
// waits in a row.
#include <string.h>

#include "common/strings.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/number_permission.h"
#include "dialog/framework/prompts.h"
#include "dialog/mervola/mervola_dialog.h"
#include "platform/clock.h"

namespace {

// What is said before the caller presses keys, by the entry's flags.
void AnnounceEntry(DialogContext* ctx, int32_t flags, const MervolaRecord* record) {
  const bool number = (flags & DigitEntryNumber) != 0;
  if (number) PlayPrompt(ctx, PromptEnterPhone, 0);
  if (flags & DigitEntryPin) PlayPrompt(ctx, PromptEnterPin, 0);
  if (!record) return;
  if (number && record->phone_last[0]) {
    ctx->Play(ctx, MervolaPauseShort);
    PlayPrompt(ctx, PromptRedial, 0);
  }
  if (number && (flags & DigitEntryCallbackSwitch)) {
    if (record->exec_callback == ExecCallbackCallBack) {
      ctx->Play(ctx, MervolaPauseShort);
      PlayPrompt(ctx, PromptCallbackOff, 0);
    } else if (record->allow_callback && NumberAllowed(ctx, record->phone_remote, &record->allow)) {
      ctx->Play(ctx, MervolaPauseShort);
      PlayPrompt(ctx, PromptCallbackOn, 0);
    }
  }
}

}  // namespace

int32_t DigitEntry(DialogContext* ctx, char* out, size_t size, int32_t flags,
                   const MervolaRecord* record) {
  if (size > 0) out[0] = 0;
  int timeouts = 0;
  bool announce = true;
  while (!DialogAbortRequested(ctx)) {
    if (announce) {
      if (timeouts >= MervolaKeyTimeouts) {
        PlayPrompt(ctx, PromptCantHelpYou, 0);
        ByeAndHangUp(ctx);
        return 0;
      }
      AnnounceEntry(ctx, flags, record);
      announce = false;
    }
    const int32_t key = ctx->GetKey(ctx, MervolaKeyWaitMs);
    if (key == 0) {
      ++timeouts;
      announce = true;
      continue;
    }
    timeouts = 0;
    if (key == MervolaKeyEnd) break;
    if (key == MervolaKeyClear) {
      if (size > 0) out[0] = 0;
      PlayPrompt(ctx, PromptNumberCleared, 0);
      continue;
    }
    const char ch = static_cast<char>(key);
    StrAppendCharBounded(out, size, ch);
    if (flags & DigitEntryNumber) EchoDigitKey(ctx, ch);
  }
  ctx->WaitPlayed(ctx);
  ctx->ClearKeys(ctx);
  PlatformSleepMs(MervolaAfterEntryMs);
  return 1;
}
