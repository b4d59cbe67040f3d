// The greeting menu: the owner records the mailbox's own greeting (kept from one second
// of sound after trimming) or hears it. Every recording of a mailbox's greeting goes to
// the same file, so a new one replaces the old.
#include <stdio.h>

#include "common/files.h"
#include "common/strings.h"
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/audio.h"
#include "dialog/framework/prompts.h"
#include "dialog/framework/voice_recording.h"
#include "platform/clock.h"

namespace {

// Records a new greeting and keeps it when it holds at least a second of sound after
// trimming; a shorter one is deleted and leaves the mailbox without a greeting.
void RecordGreeting(DialogContext* ctx, MailboxRecord* record) {
  PlayPrompt(ctx, PromptSayGreeting, AnswerPauseHalf);
  PlayPrompt(ctx, PromptMessageBeep, AnswerNoPause);
  char name[sizeof record->greeting];
  AnswerGreetingName(record->phone_int, name, sizeof name);
  char virtualPath[sizeof name + 16];  // the name with the folder and the extension
  snprintf(virtualPath, sizeof virtualPath, "%s%s%s", AnswerRecordFolder, name, AnswerRecordingExtension);
  ctx->WaitPlayed(ctx);
  RecordUntilSilence(ctx, virtualPath, RecorderMaxGreeting.load());
  PlayPrompt(ctx, PromptThankYou, AnswerPauseHalf);

  const char* recording = ctx->RecordPath;
  AudioTrimSilence(recording, kAudioFormatPcm8k, AnswerSilenceThresholdDefault);
  if (FileGetSize(recording) < kVoiceBytesPerSecond) {
    remove(recording);
    record->greeting[0] = 0;
    AnswerStoreGreeting(ctx, record->phone_int, "");
  } else {
    StrLCopy(record->greeting, name, sizeof record->greeting);
    AnswerStoreGreeting(ctx, record->phone_int, name);
    PlayPrompt(ctx, PromptGreetingWasRecorded, AnswerPauseHalf);
  }
  ctx->WaitPlayed(ctx);
}

void HearGreeting(DialogContext* ctx, const MailboxRecord* record) {
  PlayPrompt(ctx, PromptPlayGreeting, AnswerPauseHalf);
  char item[sizeof record->greeting + sizeof ".pcm"];
  snprintf(item, sizeof item, "%s%s", record->greeting, AnswerRecordingExtension);
  ctx->Play(ctx, item);
  ctx->Play(ctx, AnswerPause1000);
  AnswerMenuKey(ctx, AnswerKeyWaitOutputMs);
}

void OfferChoices(DialogContext* ctx, const MailboxRecord* record) {
  if (record->greeting[0]) {
    PlayPrompt(ctx, PromptChangeGreeting, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress1, AnswerPauseLong);
    PlayPrompt(ctx, PromptHearGreeting, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress2, AnswerPauseLong);
  } else {
    PlayPrompt(ctx, PromptRecordGreeting2, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress1, AnswerPauseLong);
  }
  PlayPrompt(ctx, PromptReturnToMain, AnswerPauseChoice);
  PlayPrompt(ctx, PromptPress0, AnswerPauseLong);
}

}  // namespace

void AnswerGreetingName(const char* number, char* out, size_t size) {
  char safeNumber[AnswerNumberSize];
  StrLCopy(safeNumber, number, sizeof safeNumber);
  MakeFileNameSafe(safeNumber);
  StrLCopy(out, AnswerGreetingPrefix, size);
  StrLCat(out, safeNumber, size);
}

AnswerOutcome GreetingMenu(DialogContext* ctx, MailboxRecord* record) {
  int32_t failures = 0;
  for (;;) {
    if (DialogAbortRequested(ctx)) {
      Farewell(ctx);
      return AnswerCallOver;
    }
    ctx->ClearKeys(ctx);
    OfferChoices(ctx, record);
    int32_t key = AnswerMenuKey(ctx, AnswerKeyWaitMs);
    if (key == '0') return AnswerGoOn;
    if (key == '1') {
      RecordGreeting(ctx, record);
      failures = 1;
    } else if (key == '2' && record->greeting[0]) {
      HearGreeting(ctx, record);
      failures = 1;
    } else {
      if (key) PlayPrompt(ctx, PromptInvalidChoice, AnswerPauseLong);
      ++failures;
    }
    if (failures >= AnswerMenuFailureLimit) {
      Farewell(ctx);
      return AnswerCallOver;
    }
  }
}
