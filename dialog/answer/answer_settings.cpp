// The voice mailbox's settings, read from table config at every Start: the recorder's
// silence limits and longest message, the prompt volume, the outside-line prefix for the
// number-permission cache and the prefix that is cut from calling numbers.
#include <string.h>

#include "common/strings.h"
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/number_permission.h"
#include "dialog/framework/voice_recording.h"

int32_t AnswerStripPrefix(char* number, size_t size, const char* prefix) {
  if (!number || size == 0 || !prefix || !*prefix) return 0;
  size_t prefixLength = strlen(prefix);
  size_t numberLength = strnlen(number, size);
  if (numberLength < prefixLength || strncmp(number, prefix, prefixLength) != 0) return 0;
  size_t rest = numberLength - prefixLength;
  if (rest >= size) rest = size - 1;
  memmove(number, number + prefixLength, rest);
  number[rest] = 0;
  return 1;
}

void AnswerLoadSettings(DialogContext* ctx) {
  RecorderStartLimit = ConfigGetIntOr(ctx, AnswerTimeoutLabel, AnswerTimeoutDefault);
  RecorderEndLimit = ConfigGetIntOr(ctx, AnswerEndTimeoutLabel, AnswerEndTimeoutDefault);
  RecorderMaxMessage = ConfigGetIntOr(ctx, AnswerMaxTimeLabel, AnswerMaxTimeDefault);
  RecorderMaxGreeting = AnswerMaxGreetingSeconds;
  ctx->SetVolume(ctx, ConfigGetIntOr(ctx, AnswerVolumeLabel, AnswerVolumeDefault));

  char numberPrefix[AnswerNumberPrefixSize];
  ConfigGetString(ctx, numberPrefix, sizeof numberPrefix, AnswerNumberPrefixLabel);
  NumberPrefixStore(NumberPrefixOutsideLine, numberPrefix);

  char ignorePrefix[AnswerIgnorePrefixSize];
  ConfigGetString(ctx, ignorePrefix, sizeof ignorePrefix, AnswerIgnorePrefixLabel);
  AnswerStripPrefix(ctx->CallerNumber, sizeof ctx->CallerNumber, ignorePrefix);
}
