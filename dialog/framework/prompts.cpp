// Prompt lookup, greetings, digits and pronunciations, all through the Play slot.
#include "dialog/framework/prompts.h"

#include <stdio.h>

#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/framework/db_cursor.h"
#include "dialog/framework/db_text.h"
#include "dialog/framework/sql_literal.h"

namespace {

// A pause is an ordinary Play item: 250 becomes "@250". The buffer holds any 32-bit value, sign
// included.
void PlayPause(DialogContext* ctx, int32_t pauseMs) {
  char item[16];
  snprintf(item, sizeof item, "@%d", pauseMs);
  ctx->Play(ctx, item);
}

// Sorting by rank makes the first fetched row the preferred pronunciation, so callers fetch just
// once.
std::string PronunciationSelect(const char* token) {
  return "SELECT [trans] FROM [soundslike] WHERE [token] = " + SqlText(token) +
         " ORDER BY [rank] ASC";
}

}  // namespace

int32_t PlayPrompt(DialogContext* ctx, const char* label, int32_t pauseMs) {
  if (DbTextEmpty(label)) return 0;
  DbCursorScope rows(ctx, "SELECT * FROM [prompts] WHERE [label] = " + SqlText(label));
  if (!rows.Ok()) return 0;
  if (!rows.Fetch()) {
    LogPrintf("dialog error: prompt '%s' missing in database", label);
    return 0;
  }
  const char* text = rows.Text("text");
  if (DbTextEmpty(text)) {
    LogPrintf("dialog warning: prompt '%s': text field is empty", label);
    return 0;
  }
  int32_t result = ctx->Play(ctx, text);
  // No pause follows a refused text, and the pause's own result does not affect the return value.
  if (result && pauseMs > 0) PlayPause(ctx, pauseMs);
  return result;
}

void PlayGreetingByTime(DialogContext* ctx, uint32_t secondsOfDay) {
  const char* label = nullptr;
  // Tested from the latest start downwards, so the first match wins: 36000 (10:00) misses 75600
  // and 64800 and matches 32400, giving PromptHello. Values past the end of the day count as
  // night.
  if (secondsOfDay >= GreetingNightFrom)
    label = PromptHelloNeutral;
  else if (secondsOfDay >= GreetingEveningFrom)
    label = PromptHelloEvening;
  else if (secondsOfDay >= GreetingDayFrom)
    label = PromptHello;
  else if (secondsOfDay >= GreetingMorningFrom)
    label = PromptHelloMorning;
  if (label) PlayPrompt(ctx, label, 0);
}

void SayDigits(DialogContext* ctx, const char* text) {
  if (!text) return;
  for (const char* p = text; *p; ++p) {
    // "1-2" plays "1", "@400", "2", "@400".
    if (*p < '0' || *p > '9') continue;
    const char digit[2] = {*p, 0};
    ctx->Play(ctx, digit);
    ctx->Play(ctx, SayDigitPauseItem);
  }
}

int32_t PronunciationLookup(DialogContext* ctx, char* token, size_t size) {
  if (!token || size == 0) return 0;
  DbCursorScope rows(ctx, PronunciationSelect(token));
  if (!rows.Fetch()) return 0;
  const char* trans = rows.Text("trans");
  if (DbTextEmpty(trans)) return 0;
  // The buffer is overwritten only here, after all checks, so every failure leaves the token as it
  // was.
  StrLCopy(token, trans, size);
  return 1;
}

int32_t SayWithPronunciation(DialogContext* ctx, const char* token, int32_t pauseMs) {
  if (DbTextEmpty(token)) return 0;
  int32_t result = 0;
  {
    // The inner block ends the cursor's scope before the token itself is played.
    DbCursorScope rows(ctx, PronunciationSelect(token));
    if (rows.Fetch()) {
      const char* trans = rows.Text("trans");
      if (!DbTextEmpty(trans)) result = ctx->Play(ctx, trans);
    }
  }
  // A result of 0 covers a missing row, an empty pronunciation and a refusal by Play alike; all
  // fall back to the token as written.
  if (!result) result = ctx->Play(ctx, token);
  if (!result) return 0;
  if (pauseMs > 0) PlayPause(ctx, pauseMs);
  return result;
}
