// Message taking: a caller reaches a mailbox, hears its greeting or the spoken
// announcement and leaves a message for the mailbox's contacts, or presses a key to log
// in instead.
#include <string.h>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/contact_names.h"
#include "dialog/framework/prompts.h"
#include "dialog/framework/voice_recording.h"
#include "platform/clock.h"

namespace {

// The contact the call-log row names: the userid all contacts share ("0" when there are
// none or they differ) and the mailbox number; every other field empty.
void BuildPseudoContact(ContactRecord* pseudo, const char* number, const ContactRecord* contacts,
                        int32_t count) {
  memset(pseudo, 0, sizeof *pseudo);
  const char* userid = LogfileNoUserId;
  if (count > 0) {
    userid = contacts[0].userid;
    for (int32_t i = 1; i < count; ++i) {
      if (strcmp(contacts[i].userid, userid) != 0) {
        userid = LogfileNoUserId;
        break;
      }
    }
  }
  StrLCopy(pseudo->userid, userid, sizeof pseudo->userid);
  StrLCopy(pseudo->phone_int, number, sizeof pseudo->phone_int);
}

// The spoken announcement of a mailbox without a greeting of its own.
void Announce(DialogContext* ctx, const char* number, const ContactRecord* contacts, int32_t count,
              int32_t sayName, const MailboxRecord* mailbox) {
  if (count == 1 && sayName) {
    PlayPrompt(ctx, PromptThisIsMailboxOf, AnswerPauseChoice);
    SayContactName(ctx, &contacts[0]);
  } else {
    PlayPrompt(ctx, PromptThisIsMailboxOfNumber, AnswerPauseChoice);
    SayDigits(ctx, number);
  }
  ctx->Play(ctx, AnswerPause700);
  PlayPrompt(ctx, PromptNoOneHere, AnswerPauseChoice);
  if (!mailbox->deny_msg) PlayPrompt(ctx, PromptLeaveYourMessage, AnswerPauseChoice);
}

// Waits for the output, pauses and hangs up.
void HangUpAfterOutput(DialogContext* ctx) {
  ctx->WaitPlayed(ctx);
  PlatformSleepMs(AnswerHangUpDelayMs);
  ctx->HangUp(ctx);
}

}  // namespace

int32_t TakeMessage(DialogContext* ctx, const char* number, ContactRecord* contacts, int32_t count,
                    int32_t sayName) {
  ContactRecord pseudo;
  BuildPseudoContact(&pseudo, number, contacts, count);
  int32_t logKey = LogfileWrite(ctx, 0, &pseudo, AnswerResultMessage, nullptr, 0);

  MailboxRecord mailbox;
  if (!MailboxLookup(ctx, &mailbox, number)) {
    LogPrintf("%s: error: no entry for number '%s'", ctx->LineName, number);
    PlatformSleepMs(AnswerHangUpDelayMs);
    ctx->HangUp(ctx);
    return 0;
  }
  if (!PlayOwnGreeting(ctx, &mailbox)) Announce(ctx, number, contacts, count, sayName, &mailbox);

  int32_t key = ctx->GetKey(ctx, AnswerKeyWaitOutputMs);
  if (key && key != '#') {
    AnswerDeleteLogRow(ctx, logKey, number);
    return 1;
  }
  if (!mailbox.deny_msg) {
    if (count == 0) {
      StrLCopy(pseudo.lastname1, AnswerAdministratorName, sizeof pseudo.lastname1);
      contacts = &pseudo;
      count = 1;
    }
    ctx->Play(ctx, AnswerPause500);
    PlayPrompt(ctx, PromptMessageBeep, AnswerNoPause);
    RecordVoiceMessage(ctx, logKey, contacts, count, NotifyVoiceMessage);
    PlayPrompt(ctx, PromptBye, AnswerNoPause);
  }
  HangUpAfterOutput(ctx);
  return 0;
}
