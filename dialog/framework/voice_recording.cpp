// Voice message recording: the file name, the wait for the end of the message, and the
// handling of the recorded file (trim, length, copies, call log, notification, mail).
#include "dialog/framework/voice_recording.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "dialog/framework/abort_flag.h"
#include "dialog/framework/audio.h"
#include "dialog/framework/call_log.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/daily_cleanup.h"
#include "dialog/framework/http_notify.h"
#include "dialog/framework/prompts.h"
#include "dialog/framework/spool_name.h"
#include "platform/clock.h"

// Takes a caller's message from its file name to the mailed copy. RecordVoiceMessage reserves a
// name, records through RecordUntilSilence, trims the file, and then either deletes it or
// converts, logs, notifies and mails. The limits below are shared by the whole process and hold
// seconds; RecorderWaitBegin copies them into milliseconds once per recording, so a change made
// meanwhile counts from the next one. SilenceMs and RecordPath are read from the dialog's context
// after the recorder has been started.
std::atomic<int32_t> RecorderStartLimit{0};
std::atomic<int32_t> RecorderEndLimit{0};
std::atomic<int32_t> RecorderMaxMessage{0};
std::atomic<int32_t> RecorderMaxGreeting{0};

namespace {

constexpr int32_t kMsPerSecond = 1000;
constexpr size_t kRecordNameMax = 63;  // characters of the file name
constexpr size_t kPathSize = 260;
constexpr const char* kRecordVirtualFolder = "/record/";
constexpr const char* kRecordExtension = ".pcm";
constexpr const char* kThankYouPrompt = "p_thankyou";
constexpr int32_t kThankYouPauseMs = 500;
constexpr int16_t kDefaultSilenceThreshold = -1;
constexpr const char* kVoiceResultText = "Anrufbeantworter";

// "%08x_%s_%08x.pcm" of the key (or a random value), the first contact's internal
// number and the tick count, at most 63 characters (the number is shortened, never the
// extension) and made safe as a file name; reserved in the recording folder, with
// "_2", "_3", ... before the extension when another recording has the name already.
std::string RecordFileName(int32_t logKey, const ContactRecord* first) {
  uint32_t lead = logKey ? static_cast<uint32_t>(logKey) : PlatformRandom32();
  char head[16], tail[16], number[sizeof first->phone_int];
  snprintf(head, sizeof head, "%08x_", lead);
  snprintf(tail, sizeof tail, "_%08x", PlatformTickCount());
  StrLCopy(number, first->phone_int, sizeof number);
  // The copies are written later under the same stem. Listing them keeps a new recording off a
  // name whose .pcm is gone but whose .mp3 or .wav is still there.
  static const char* const kCopies[] = {".mp3", ".wav", nullptr};
  // The stem may have 63 - 4 = 59 characters. Head and tail take 9 each, which leaves 41 for the
  // number, or 39 once "_2" is added.
  SpoolNameForm form = {head, number, tail, kRecordNameMax - strlen(kRecordExtension), kRecordExtension, kCopies};
  std::string stem = SpoolNameReserve(form, [](const std::string& fileName) {
    char path[kPathSize];
    std::string virtualPath = kRecordVirtualFolder + fileName;
    return MapVirtualPath(path, sizeof path, virtualPath.c_str()) ? std::string(path) : std::string();
  });
  return stem + kRecordExtension;
}

void MailWithoutMessageIfWanted(DialogContext* ctx, const ContactRecord* contacts, int32_t count,
                                NotifyKind kind) {
  if (ConfigGetBool(ctx, "boolMailNotifyAlways")) {
    SendNotificationMail(ctx, contacts, count, nullptr, 0, nullptr, kind, 0);
  }
}

// The recording at path with its extension replaced.
std::string CopyPath(const char* recording, const char* extension) {
  char path[kPathSize];
  StrLCopy(path, recording, sizeof path);
  PathSetExtension(path, sizeof path, extension);
  return path;
}

}  // namespace

RecorderWait RecorderWaitBegin() {
  RecorderWait wait;
  // The product is a 32-bit integer, so the settings must not exceed 2147483 seconds.
  wait.limitMs = RecorderStartLimit.load() * kMsPerSecond;
  wait.endLimitMs = RecorderEndLimit.load() * kMsPerSecond;
  wait.maxMs = RecorderMaxMessage.load() * kMsPerSecond;
  wait.elapsedMs = 0;
  return wait;
}

int32_t RecorderWaitActive(const RecorderWait* wait) { return wait->limitMs > 0; }

int32_t RecorderWaitRound(RecorderWait* wait, int32_t silenceMs) {
  wait->elapsedMs += kRecorderRoundMs;
  // With a start limit of 5 s and an end limit of 3 s, a caller who never speaks is cut off in
  // round 50, at 5000 ms. From round 51 on, 3000 ms of silence are enough.
  if (wait->elapsedMs > wait->limitMs) wait->limitMs = wait->endLimitMs;
  // A longest message of 0 does not mean unlimited: it ends the recording in the first round.
  if (wait->elapsedMs >= wait->maxMs) return 1;
  return silenceMs >= wait->limitMs;
}

void RecordUntilSilence(DialogContext* ctx, const char* virtualPath, int32_t maxSeconds) {
  ctx->RecordStart(ctx, virtualPath, 0);
  // Silence counted before this recording must not end it: a leftover 6000 would meet a start
  // limit of 5000 in the first round.
  __atomic_store_n(&ctx->SilenceMs, 0, __ATOMIC_RELEASE);
  RecorderWait wait = RecorderWaitBegin();
  // Replaces the limit taken from RecorderMaxMessage, so a caller can record with a different
  // maximum.
  wait.maxMs = maxSeconds * kMsPerSecond;
  if (RecorderWaitActive(&wait)) {
    while (!DialogAbortRequested(ctx)) {
      PlatformSleepMs(kRecorderRoundMs);
      if (RecorderWaitRound(&wait, __atomic_load_n(&ctx->SilenceMs, __ATOMIC_ACQUIRE))) break;
    }
  }
  // Reached on every path, also when the call ended or no wait took place, so the recorder is not
  // left running.
  ctx->RecordStop(ctx);
}

void RecordVoiceMessage(DialogContext* ctx, int32_t logKey, const ContactRecord* contacts, int32_t count,
                        NotifyKind kind) {
  if (!contacts || count < 1) return;
  // Tested before RecordFileName, which creates a file: a call that is already over leaves no
  // empty .pcm behind.
  if (DialogAbortRequested(ctx)) {
    MailWithoutMessageIfWanted(ctx, contacts, count, kind);
    return;
  }
  std::string name = RecordFileName(logKey, &contacts[0]);
  ctx->WaitPlayed(ctx);
  RecordUntilSilence(ctx, (kRecordVirtualFolder + name).c_str(), RecorderMaxMessage.load());
  PlayPrompt(ctx, kThankYouPrompt, kThankYouPauseMs);

  // Points into the context and is no copy, so RecordPath must keep its text until the conversions
  // below are done.
  const char* recording = ctx->RecordPath;
  AudioTrimSilence(recording, kAudioFormatPcm8k, kDefaultSilenceThreshold);
  // Whole seconds, rounded down, and measured after the trim so that cut silence does not count:
  // 31999 bytes give 1 and are dropped, 32000 give 2 and are kept.
  int32_t seconds = FileGetSize(recording) / kVoiceBytesPerSecond;
  if (seconds < kVoiceMessageMinSeconds) {
    remove(recording);
    MailWithoutMessageIfWanted(ctx, contacts, count, kind);
  } else {
    std::string mp3 = CopyPath(recording, ".mp3");
    std::string wav = CopyPath(recording, ".wav");
    bool mp3Made = false;
    if (!ConfigGetBool(ctx, "boolNoMP3")) {
      mp3Made = AudioConvertFile(mp3.c_str(), kAudioFormatMp3At16k, recording, kAudioFormatPcm8k) != 0;
      if (!mp3Made) LogPrintf("warning: can't convert to mp3. codec missing?");
    }
    bool wavMade = AudioConvertFile(wav.c_str(), kAudioFormatAlaw8k, recording, kAudioFormatPcm8k) != 0;
    // The MP3 is preferred and the WAV stands in when it is switched off or fails. With neither,
    // the log rows are still written, with an empty file name, and the mail goes out only under
    // boolMailNotifyAlways.
    std::string copy = mp3Made ? mp3 : wavMade ? wav : std::string();
    std::string logName = copy.empty() ? std::string() : PathGetFileName(copy.c_str());

    for (int32_t i = 0; i < count; ++i) {
      // Passing logKey for later contacts too would aim their entries at the first contact's row.
      int32_t written = LogfileWrite(ctx, i == 0 ? logKey : 0, &contacts[i],
                                     kind == NotifyVoiceMessage ? kVoiceResultText : nullptr, logName.c_str(), 0);
      JobNotify(ctx, written, contacts[i].userid);
    }
    if (!copy.empty()) {
      const char* attachment = copy.c_str();
      SendNotificationMail(ctx, contacts, count, &attachment, 1, nullptr, kind, seconds);
    } else {
      MailWithoutMessageIfWanted(ctx, contacts, count, kind);
    }
  }
  // Runs for kept and dropped messages alike, but not after the early returns at the top.
  DailyCleanup(ctx);
  ctx->WaitPlayed(ctx);
}
