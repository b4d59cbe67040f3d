// Spoken output by prompt label: the item stored for a label in table prompts goes to
// the host's Play slot. Also the greeting by time of day, digits read out one by one,
// and the pronunciation table soundslike for words a speech engine would say wrongly.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/dialog_context.h"

// Greetings by time of day.
constexpr const char* PromptHelloMorning = "p_hello_morning";  // 05:00 to 08:59:59
constexpr const char* PromptHello = "p_hello";                  // 09:00 to 17:59:59
constexpr const char* PromptHelloEvening = "p_hello_evening";   // 18:00 to 20:59:59
constexpr const char* PromptHelloNeutral = "p_hello_neutral";   // 21:00 to 23:59:59
// Seconds since local midnight at which each greeting begins (none before the first).
enum : uint32_t {
  GreetingMorningFrom = 5 * 3600,
  GreetingDayFrom = 9 * 3600,
  GreetingEveningFrom = 18 * 3600,
  GreetingNightFrom = 21 * 3600,
};
// The pause after each digit that SayDigits speaks.
constexpr const char* SayDigitPauseItem = "@400";

// Plays the text stored for label, then, when Play accepted it and pauseMs is above 0,
// the pause item "@<pauseMs>". Returns Play's result for the text; 0 when the label is
// NULL or empty, the query fails, the row is missing (logged "dialog error: prompt
// '%s' missing in database") or its text is NULL or empty (logged "dialog warning:
// prompt '%s': text field is empty").
int32_t PlayPrompt(DialogContext* ctx, const char* label, int32_t pauseMs);
// Plays the greeting for the time of day (seconds since local midnight, taken as
// unsigned) with PlayPrompt and no pause; nothing before 05:00.
void PlayGreetingByTime(DialogContext* ctx, uint32_t secondsOfDay);
// Plays each decimal digit of text as an item of its own, each followed by
// SayDigitPauseItem; other characters are skipped. NULL plays nothing.
void SayDigits(DialogContext* ctx, const char* text);
// Replaces the token in its buffer by its pronunciation (the soundslike row of the
// token with the lowest rank, when its trans is not empty), cut to size; returns 1.
// Returns 0 and leaves the buffer alone when there is none or the query fails.
int32_t PronunciationLookup(DialogContext* ctx, char* token, size_t size);
// Plays the token's pronunciation, or the token itself when it has none or Play refused
// the pronunciation, then the pause item when pauseMs is above 0 and something was
// played. Returns the last result of Play for the word; 0 for a NULL or empty token.
int32_t SayWithPronunciation(DialogContext* ctx, const char* token, int32_t pauseMs);
