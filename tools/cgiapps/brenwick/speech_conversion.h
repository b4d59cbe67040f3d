// The adapter's sound file into a voice prompt: the silence at both ends trimmed, then
// 16-bit linear PCM at 8 kHz at the destination.
#pragma once
#include <stdint.h>

#include "dialog/framework/audio.h"

// Trims the speech file at speechPath (in format, as the adapter named it) with
// threshold and converts it into the prompt at dest; 1 when dest was written. A WAV
// file (format 0) first becomes 16-bit PCM at its own rate in place, so that the trim
// can read it. On failure dest is left as it was.
int SpeechConvertToPrompt(const char* dest, const char* speechPath, AudioFormat format, int16_t threshold);
