// The target loop: the caller names a number (or "1"/"2" to switch callback off or on),
// the number is checked, remembered and connected; a failed connection lets the caller
// try another number, except in redirect mode, where it ends the dialog.
#include <string.h>

#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/number_permission.h"
#include "dialog/framework/prompts.h"
#include "dialog/framework/sql_literal.h"
#include "dialog/mervola/mervola_dialog.h"
#include "platform/clock.h"

namespace {

// Where the next target comes from.
enum TargetSource {
  TargetTaken,   // target holds a number (or a callback choice)
  TargetAgain,   // nothing usable: ask again
  TargetEnded,   // the dialog is over
};

// Sets one column of the caller's row; the result is not looked at.
void UpdateCallerRow(MervolaDialog* dialog, const char* column, const char* value) {
  std::string sql = std::string("UPDATE [mervola] SET [") + column + "] = " + SqlText(value) +
                    " WHERE [phone_remote] = " + SqlText(dialog->record.phone_remote);
  dialog->ctx->DbExec(dialog->ctx, sql.c_str());
}

// The next target: the stored number in redirect mode, the called number once when the
// settings say so, else the caller's keys (an empty entry redials for a registered caller).
TargetSource NextTarget(MervolaDialog* dialog, bool* calledNumberUsed, char* target, size_t size) {
  DialogContext* ctx = dialog->ctx;
  if (dialog->record.exec_callback == ExecCallbackRedirect) {
    StrLCopy(target, dialog->record.phone_last, size);
    PlatformSleepMs(MervolaAfterEntryMs);
    return TargetTaken;
  }
  if (dialog->settings.copyTarget && !*calledNumberUsed && ctx->CalledNumber[0]) {
    *calledNumberUsed = true;
    StrLCopy(target, ctx->CalledNumber, size);
    PlatformSleepMs(MervolaAfterEntryMs);
    return TargetTaken;
  }
  ctx->Play(ctx, MervolaPauseBeforeEntry);
  const int32_t flags = dialog->registered ? DigitEntryNumber | DigitEntryCallbackSwitch : DigitEntryNumber;
  if (!DigitEntry(ctx, target, size, flags, &dialog->record)) return TargetEnded;
  if (DialogAbortRequested(ctx)) return TargetEnded;
  if (target[0]) return TargetTaken;
  if (dialog->registered && dialog->record.phone_last[0]) {
    StrLCopy(target, dialog->record.phone_last, size);
    return TargetTaken;
  }
  PlayPrompt(ctx, PromptNoDigits, 0);
  return TargetAgain;
}

// Target "1": callback off for a registered caller.
void SwitchCallbackOff(MervolaDialog* dialog) {
  if (!dialog->registered) {
    PlayPrompt(dialog->ctx, PromptChoiceDenied, MervolaPromptPause);
    return;
  }
  UpdateCallerRow(dialog, "exec_callback", "");
  PlayPrompt(dialog->ctx, PromptNextNoCallback, MervolaPromptPause);
  dialog->record.exec_callback = ExecCallbackNone;
}

// Target "2": callback on for a registered caller who may be called back.
void SwitchCallbackOn(MervolaDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  if (!dialog->registered) {
    PlayPrompt(ctx, PromptChoiceDenied, MervolaPromptPause);
    return;
  }
  if (dialog->record.allow_callback &&
      NumberAllowed(ctx, dialog->record.phone_remote, &dialog->record.allow)) {
    UpdateCallerRow(dialog, "exec_callback", MervolaExecCallbackOnText);
    dialog->record.exec_callback = ExecCallbackCallBack;
    PlayPrompt(ctx, PromptNextCallback, MervolaPromptPause);
    return;
  }
  PlayPrompt(ctx, PromptChoiceForbidden, 0);
}

// What a failed connection leaves: its row texts and what the caller hears.
void ReportFailedConnect(MervolaDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  const int32_t cause = ctx->ConnectCause;
  PlatformSleepMs(MervolaAfterFailedConnectMs);
  MervolaLog(ctx, dialog->sortid, nullptr, MERVOLA_ROW_CONNECT_FAILED, static_cast<unsigned>(cause));
  PlayPrompt(ctx, PromptCallFailed, MervolaPromptPause);
  char text[MervolaCauseTextSize];
  const char* prompt = nullptr;
  MervolaConnectFailureText(cause, text, sizeof text, &prompt);
  MervolaLog(ctx, dialog->sortid, nullptr, "%s", text);
  if (prompt) PlayPrompt(ctx, prompt, MervolaPromptPause);
}

// Puts the caller through to target. 1 when the loop goes on (the target was refused
// or could not be reached); 0 when the dialog is over.
int32_t PutThrough(MervolaDialog* dialog, const char* target) {
  DialogContext* ctx = dialog->ctx;
  const int32_t mode = dialog->record.exec_callback;
  const bool redirect = mode == ExecCallbackRedirect;
  if (!redirect && !NumberAllowed(ctx, target, &dialog->record.allow)) {
    MervolaLog(ctx, dialog->sortid, nullptr, "%s", MervolaRowTargetForbidden);
    PlayPrompt(ctx, PromptPhoneForbidden, 0);
    return 1;
  }
  PlayPrompt(ctx, PromptConnecting, MervolaPromptPause);
  ctx->WaitPlayed(ctx);
  if (mode < ExecCallbackRedirect && dialog->registered) {
    StrLCopy(dialog->record.phone_last, target, sizeof dialog->record.phone_last);
    UpdateCallerRow(dialog, "phone_last", target);
  }
  if (DialogAbortRequested(ctx)) return 0;
  if (mode < ExecCallbackRedirect) {
    LogPrintf(MERVOLA_LOG_CONNECT, ctx->LineName, ctx->Incoming ? MervolaKindCallthrough : MervolaKindCallback,
              ctx->CallerNumber, target);
  } else if (redirect) {
    LogPrintf(MERVOLA_LOG_REDIRECT, ctx->LineName, ctx->CallerNumber, target);
  }
  if (ctx->Connect(ctx, target, 0, dialog->settings.connectTimeout)) {
    PlatformSleepMs(MervolaAfterConnectMs);
    return 0;
  }
  ReportFailedConnect(dialog);
  if (redirect) {
    PlayPrompt(ctx, PromptCantHelpYou, MervolaPromptPause);
    PlayPrompt(ctx, PromptBye, 0);
    ctx->WaitPlayed(ctx);
    PlatformSleepMs(MervolaAfterConnectMs);
    return 0;
  }
  PlayPrompt(ctx, PromptOtherPhone, 0);
  return 1;
}

}  // namespace

void MervolaTargetLoop(MervolaDialog* dialog) {
  bool calledNumberUsed = false;
  int targets = 0;
  for (;;) {
    // A redirect to a stored "1" or "2" would otherwise go round without a key entry.
    if (DialogAbortRequested(dialog->ctx)) return;
    char target[MervolaTargetSize] = "";
    const TargetSource source = NextTarget(dialog, &calledNumberUsed, target, sizeof target);
    if (source == TargetEnded) return;
    if (source == TargetAgain) continue;
    if (strcmp(target, MervolaTargetCallbackOff) == 0) {
      SwitchCallbackOff(dialog);
      continue;
    }
    if (strcmp(target, MervolaTargetCallbackOn) == 0) {
      SwitchCallbackOn(dialog);
      continue;
    }
    // The first target goes into the dialog's row, every later one into a row of its own.
    if (++targets > 1) dialog->sortid = MervolaLog(dialog->ctx, 0, nullptr, nullptr);
    MervolaLog(dialog->ctx, dialog->sortid, target, nullptr);
    if (!PutThrough(dialog, target)) return;
  }
}
