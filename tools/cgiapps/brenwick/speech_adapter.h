// The speech adapter: an outside library, named in the profile ([tts] dll), that turns
// a text into a sound file through four exported functions. This module finds it,
// checks its version, binds the four functions once per process and lets go of it.
#pragma once
#include <stdint.h>

#include "dialog/framework/audio.h"

// What went wrong while binding the adapter (English; empty when nothing did or when
// the adapter's own start refused).
const char* SpeechAdapterError();

// Binds the adapter named by [tts] dll and starts it. 1 when it was bound already;
// otherwise the result of its TtsInit, or 0 with SpeechAdapterError set when the path
// is empty, the file is missing, its product version is below 3.0, it does not load
// or one of the four exports is missing (the library then stays loaded but is
// forgotten, and none of its functions is called).
int LoadSpeechAdapter();

// The adapter's TtsOutput: writes text (Latin-1) as sound into the existing file at
// path; nonzero when the whole text was written. Only while bound.
int SpeechAdapterOutput(const char* text, const char* path);
// The adapter's TtsAudiotype: the format of the file its last output wrote (0: a WAV
// file whose header tells). Only while bound.
AudioFormat SpeechAdapterAudiotype();

// Calls the adapter's TtsClose when it is bound and unloads the library when its
// handle is held.
void ReleaseSpeechAdapter();
