// The speech adapter's work in a child process of its own: binding, starting, speaking
// into the speech file, its format and its close. A hanging or spinning adapter is
// ended at the time-out with everything it started: the child leads a process group
// that nothing in it can leave, which a watcher ends when brenwick ends in any way, and
// its standard streams go nowhere, so that nothing it starts holds brenwick's answer open.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/audio.h"

enum SpeechOutcomeKind : int32_t {
  kSpeechNotBound = 1,    // binding failed or TtsInit refused: error holds the answer
  kSpeechNotSpoken = 2,   // TtsOutput returned 0, or the child ended without a word
  kSpeechSpoken = 3,      // the speech file holds the text in format
  kSpeechTimedOut = 4,    // the adapter did not finish within the time-out
};

struct SpeechOutcome {
  int32_t kind = kSpeechNotSpoken;
  AudioFormat format = 0;
  char error[260] = "";
};

// Binds the adapter and lets it speak text (Latin-1) into the existing file at path,
// all in a child process, waiting up to timeoutMs for it; the child is ended and
// reaped (with its process group) before this returns.
SpeechOutcome SpeakInChildProcess(const char* text, const char* path, uint32_t timeoutMs);
