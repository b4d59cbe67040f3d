// Recording a caller's voice message: record through the host until silence or the
// longest message, trim, drop recordings that are too short, make the MP3 and WAV
// copies, write the call-log rows, notify and mail the contacts, run the clean-up.
#pragma once
#include <stdint.h>

#include <atomic>

#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"
#include "dialog/framework/notify_mail.h"

// The recorder settings, in seconds: process-wide values of this copy of the
// framework, 0 until a dialog sets them (the voice mailbox, at every Start).
extern std::atomic<int32_t> RecorderStartLimit;    // silence that ends a recording at its start
extern std::atomic<int32_t> RecorderEndLimit;      // silence that ends it once the start limit passed
extern std::atomic<int32_t> RecorderMaxMessage;    // longest message
extern std::atomic<int32_t> RecorderMaxGreeting;   // longest greeting (the mailbox's own recorder)

// Recordings shorter than this many seconds (after trimming) are thrown away.
constexpr int32_t kVoiceMessageMinSeconds = 2;
// Bytes of one second of a recording (8 kHz, 16-bit mono).
constexpr int32_t kVoiceBytesPerSecond = 16000;
// One round of the wait for the end of a message.
constexpr int32_t kRecorderRoundMs = 100;

// The wait for the end of a message, one round at a time.
struct RecorderWait {
  int32_t limitMs;    // the silence that ends the recording now
  int32_t endLimitMs;
  int32_t maxMs;
  int32_t elapsedMs;  // rounds counted, not wall time
};
// A wait with the current recorder settings.
RecorderWait RecorderWaitBegin();
// 1 when the wait takes place at all (a start limit above 0).
int32_t RecorderWaitActive(const RecorderWait* wait);
// Counts one round that ended with silenceMs of silence heard; 1 when the recording is
// to stop: the longest message is reached, or the silence reached the current limit
// (the start limit, and the end limit once more than the start limit has passed).
int32_t RecorderWaitRound(RecorderWait* wait, int32_t silenceMs);
// Starts a recording at the virtual path and stops it when the silence limits end it,
// maxSeconds have passed or the call ends. A start limit of 0 or below stops at once.
void RecordUntilSilence(DialogContext* ctx, const char* virtualPath, int32_t maxSeconds);

// Records a message for the contacts (at least one; the first names the file) and
// handles it as a whole: trimmed, deleted below kVoiceMessageMinSeconds, copied to MP3
// (unless boolNoMP3) and A-law WAV, one call-log row per contact (logKey updates the
// first contact's existing row; 0 inserts), a job notification per row, a mail with
// the copy (or, with boolMailNotifyAlways, without one when nothing was kept), then the
// daily clean-up. A call that has already ended records nothing and may only mail.
// Without contacts nothing is done.
void RecordVoiceMessage(DialogContext* ctx, int32_t logKey, const ContactRecord* contacts, int32_t count,
                        NotifyKind kind);
