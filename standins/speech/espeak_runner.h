// Runs the espeak-ng program (found on PATH, started without a shell) to speak a text
// into a WAV file, and turns that file into plain samples.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Finds espeak-ng on PATH (or /usr/local/bin:/usr/bin:/bin when PATH is unset) and
// keeps its full path; 1 when it is there and executable.
int EspeakFind();

// Speaks text (Latin-1) with the German voice into the WAV file at path; 1 when the
// program ran to a clean exit. Its output streams go nowhere. Needs EspeakFind first.
int EspeakSpeak(const char* text, const char* path);

// Rewrites the 16-bit mono PCM WAV file at path as its bare samples; *hz gets the
// sample rate. 0 for any other kind of file (then left as it was).
int WavStripToSamples(const char* path, uint32_t* hz);
