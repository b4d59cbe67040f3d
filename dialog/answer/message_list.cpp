// The owner's unplayed messages: how many there are, then each one with the day and
// time it came in, the recording and the message menu (again, keep, mark heard, back).
#include <stdio.h>

#include "common/times.h"
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/prompts.h"
#include "platform/clock.h"

namespace {

// What the owner chose in the message menu.
enum MessageChoice {
  ChoiceAgain,
  ChoiceNext,
  ChoiceLeave,
};

void AnnounceCount(DialogContext* ctx, int32_t count) {
  if (count == 1) {
    PlayPrompt(ctx, PromptYouHaveOneMessage, AnswerPauseHalf);
    PlayPrompt(ctx, PromptNowPlayingOneMessage, AnswerPauseHalf);
    return;
  }
  PlayPrompt(ctx, PromptYouHave, AnswerNoPause);
  // The limit itself is still spoken as a number; only a count above it becomes "more than" and
  // the fixed text.
  if (count > AnswerCountSpokenMax) {
    PlayPrompt(ctx, PromptMoreThan, AnswerNoPause);
    ctx->Play(ctx, AnswerCountSpokenMaxText);
  } else {
    AnswerPlayNumber(ctx, count, "");
  }
  PlayPrompt(ctx, PromptNewMessages, AnswerPauseHalf);
  PlayPrompt(ctx, PromptNowPlayingMessages, AnswerPauseHalf);
}

// The day the message came in: today, yesterday (a message at midnight exactly counts as
// yesterday's), or weekday, day and month.
void SayDay(DialogContext* ctx, uint32_t when, uint32_t midnight) {
  if (when > midnight) {
    PlayPrompt(ctx, PromptToday, AnswerPauseHalf);
  } else if (when > midnight - static_cast<uint32_t>(AnswerSecondsPerDay)) {
    PlayPrompt(ctx, PromptYesterday, AnswerPauseHalf);
  } else {
    Time32 t = static_cast<Time32>(when);
    ctx->Play(ctx, TimeGetWeekdayName(t));
    ctx->Play(ctx, AnswerPause100);
    PlayPrompt(ctx, PromptDen, AnswerPauseShort);
    // The dot is part of the item's name: day 5 plays "5.", a different item from the plain "5"
    // used for counts and times.
    AnswerPlayNumber(ctx, TimeGetDay(t), ".");
    ctx->Play(ctx, AnswerPause100);
    ctx->Play(ctx, TimeGetMonthName(t));
    ctx->Play(ctx, AnswerPause100);
  }
}

void SayTime(DialogContext* ctx, Time32 when) {
  PlayPrompt(ctx, PromptAtTime, AnswerNoPause);
  AnswerPlayNumber(ctx, TimeGetHour(when), "");
  PlayPrompt(ctx, PromptClock, AnswerNoPause);
  AnswerPlayNumber(ctx, TimeGetMinute(when), "");
  ctx->Play(ctx, AnswerPause1000);
}

void PlayRecording(DialogContext* ctx, const MessageEntry* message) {
  // Both sizeof values include a terminator, so a record name that fills its field still fits with
  // a four-character extension.
  char item[sizeof message->record + sizeof ".pcm"];
  snprintf(item, sizeof item, "%s%s", message->record, AnswerRecordingExtension);
  ctx->Play(ctx, item);
  ctx->Play(ctx, AnswerPause1000);
}

// The message menu of one message; a time-out offers it again.
MessageChoice MessageMenu(AnswerDialog* dialog, const MessageEntry* message) {
  DialogContext* ctx = dialog->ctx;
  for (;;) {
    if (DialogAbortRequested(ctx)) return ChoiceNext;
    PlayPrompt(ctx, PromptMessageAgain, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress1, AnswerPauseLong);
    PlayPrompt(ctx, PromptMessageSave, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress2, AnswerPauseLong);
    PlayPrompt(ctx, PromptMessageNext, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress3, AnswerPauseLong);
    PlayPrompt(ctx, PromptReturnToMain, AnswerPauseChoice);
    PlayPrompt(ctx, PromptPress0, AnswerPauseLong);
    ctx->Play(ctx, AnswerPause10000);
    int32_t key = ctx->GetKey(ctx, AnswerKeyWaitOutputMs);
    // A time-out returns 0, which is below '0' and so lands here too: the prompt plays and the
    // menu repeats. Another key, such as '7', goes on to the next message and leaves this one
    // unplayed.
    if (key < '0' || key > '3') {
      PlayPrompt(ctx, PromptInvalidChoice, AnswerPauseInvalidMessageKey);
      if (key) return ChoiceNext;
      continue;
    }
    PlatformSleepMs(AnswerAfterKeyMs);
    switch (key) {
      case '1':
        return ChoiceAgain;
      // Keeping a message writes nothing, so it stays unplayed and can be listed again at a later
      // login.
      case '2':
        PlayPrompt(ctx, PromptMessageSaved, AnswerPauseLong);
        return ChoiceNext;
      case '3':
        AnswerMarkHeard(ctx, message->record, dialog->mailboxNumber);
        return ChoiceNext;
      // The range check above leaves '0' as the only key that gets here.
      default:
        return ChoiceLeave;
    }
  }
}

}  // namespace

void AnswerPlayMessages(AnswerDialog* dialog) {
  DialogContext* ctx = dialog->ctx;
  // The list is read once into the dialog's own array, so marking a message heard during the loop
  // does not shift the entries or change count.
  int32_t count = ListUnplayedMessages(ctx, dialog->messages, AnswerMaxMessages, dialog->mailboxNumber,
                                       AnswerMessageExtension);
  if (count == 0) {
    // newMailbox is set when AnswerLogin has just created the mailbox, and a login by PIN clears
    // it.
    PlayPrompt(ctx, dialog->newMailbox ? PromptSetRedirect : PromptNoMessages, AnswerPauseLong);
    ctx->WaitPlayed(ctx);
    return;
  }
  AnnounceCount(ctx, count);
  for (int32_t i = 0; i < count; ++i) {
    const MessageEntry* message = &dialog->messages[i];
    if (i > 0) PlayPrompt(ctx, PromptNextMessage, AnswerPauseLong);
    // Drops keys pressed during the previous message, which the menu would otherwise take as the
    // choice for this one.
    ctx->ClearKeys(ctx);
    PlayPrompt(ctx, PromptReceived, AnswerNoPause);
    SayDay(ctx, static_cast<uint32_t>(message->time), dialog->midnight);
    SayTime(ctx, message->time);
    MessageChoice choice;
    // Key 1 repeats the recording and the menu, but not the day and time.
    do {
      PlayRecording(ctx, message);
      choice = MessageMenu(dialog, message);
    } while (choice == ChoiceAgain);
    if (choice == ChoiceLeave) break;
  }
  // AnswerMainMenu does not clear keys before it waits, so a leftover key would count as a choice
  // there.
  ctx->ClearKeys(ctx);
}
