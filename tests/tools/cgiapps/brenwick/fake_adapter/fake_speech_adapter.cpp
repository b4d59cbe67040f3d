// A speech adapter for the tests: it notes every call (and its loading) in the file
// named by FAKE_TTS_JOURNAL, and speaks a fixed pattern of 16-bit samples at 16 kHz.
// Built in variants: FAKE_PRODUCT_MAJOR/MINOR give the version record (none without),
// FAKE_WITHOUT_AUDIOTYPE leaves out one export. At run time FAKE_TTS_INIT=0 and
// FAKE_TTS_OUTPUT=0 make those calls fail, FAKE_TTS_FORMAT=<hex> names another format,
// FAKE_TTS_WAV=1 puts a WAV header (16-bit mono, 16 kHz) before the samples, and
// FAKE_TTS_OUTPUT_FOLDER=1 leaves a folder with a file in it where the sound file was.
// TtsOutput never returns with FAKE_TTS_HANG=1 (it waits), FAKE_TTS_SPIN=1 (it
// computes), FAKE_TTS_HANG_IN_CHILD=<name> (it waits for a child process named so) or
// FAKE_TTS_HANG_IN_SESSION=<name> (the same, with a child that starts a session of its
// own, as a daemon does).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/version_record.h"

#ifdef FAKE_PRODUCT_MAJOR
ORVA_VERSION_RECORD(FAKE_PRODUCT_MAJOR, FAKE_PRODUCT_MINOR, 0, 0, FAKE_PRODUCT_MAJOR, FAKE_PRODUCT_MINOR, 0, 0);
#endif

namespace {

void Note(const char* what, const char* text = nullptr) {
  const char* journal = getenv("FAKE_TTS_JOURNAL");
  if (!journal) return;
  FILE* f = fopen(journal, "ab");
  if (!f) return;
  fputs(what, f);
  if (text) fprintf(f, " [%s]", text);
  fputc('\n', f);
  fclose(f);
}

bool Refused(const char* variable) {
  const char* value = getenv(variable);
  return value && strcmp(value, "0") == 0;
}

__attribute__((constructor)) void NoteLoaded() { Note("loaded"); }

void PutSamples(FILE* f, int count, int16_t amplitude, bool alternate) {
  for (int i = 0; i < count; ++i) {
    int16_t s = alternate && (i & 1) ? static_cast<int16_t>(-amplitude) : amplitude;
    unsigned char bytes[2] = {static_cast<unsigned char>(s & 0xFF), static_cast<unsigned char>((s >> 8) & 0xFF)};
    fwrite(bytes, 1, 2, f);
  }
}

void PutLe32(FILE* f, uint32_t v) {
  unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  fwrite(bytes, 1, 4, f);
}
void PutLe16(FILE* f, uint16_t v) {
  unsigned char bytes[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  fwrite(bytes, 1, 2, f);
}

// The 44-byte header of a 16-bit mono WAV file at 16 kHz with dataBytes of samples.
void PutWavHeader(FILE* f, uint32_t dataBytes) {
  fwrite("RIFF", 1, 4, f);
  PutLe32(f, 36 + dataBytes);
  fwrite("WAVEfmt ", 1, 8, f);
  PutLe32(f, 16);
  PutLe16(f, 1);  // PCM
  PutLe16(f, 1);  // mono
  PutLe32(f, 16000);
  PutLe32(f, 32000);
  PutLe16(f, 2);
  PutLe16(f, 16);
  fwrite("data", 1, 4, f);
  PutLe32(f, dataBytes);
}

// Puts a folder holding a file where the sound file was: nothing can read it as sound,
// and nothing removes it as a file.
int LeaveFolder(const char* path) {
  unlink(path);
  if (mkdir(path, 0700) != 0) return 0;
  FILE* f = fopen((std::string(path) + "/inside").c_str(), "wb");
  return f && fclose(f) == 0;
}

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int TtsInit() {
  Note("TtsInit");
  return Refused("FAKE_TTS_INIT") ? 0 : 1;
}

FAKE_EXPORT void TtsClose() { Note("TtsClose"); }

// 1 s of zeros, 0.25 s at +-500 (quiet speech, loud only for a low threshold), 0.5 s
// at +-10000, 1 s of zeros; at 16 kHz.
FAKE_EXPORT int TtsOutput(const char* text, const char* path) {
  Note("TtsOutput", text);
  if (Refused("FAKE_TTS_OUTPUT")) return 0;
  if (getenv("FAKE_TTS_HANG")) {
    for (;;) pause();
  }
  if (getenv("FAKE_TTS_SPIN")) {
    volatile unsigned long spins = 0;
    for (;;) spins = spins + 1;
  }
  const char* name = getenv("FAKE_TTS_HANG_IN_CHILD");
  const char* session = getenv("FAKE_TTS_HANG_IN_SESSION");
  if (name || session) {
    if (fork() == 0) {
      if (session) setsid();
      execlp("sleep", session ? session : name, "3600", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (;;) pause();
  }
  if (getenv("FAKE_TTS_OUTPUT_FOLDER")) return LeaveFolder(path);
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  if (getenv("FAKE_TTS_WAV")) PutWavHeader(f, 44000 * 2);
  PutSamples(f, 16000, 0, false);
  PutSamples(f, 4000, 500, true);
  PutSamples(f, 8000, 10000, true);
  PutSamples(f, 16000, 0, false);
  return fclose(f) == 0;
}

#ifndef FAKE_WITHOUT_AUDIOTYPE
FAKE_EXPORT uint16_t TtsAudiotype() {
  Note("TtsAudiotype");
  const char* format = getenv("FAKE_TTS_FORMAT");
  return format ? static_cast<uint16_t>(strtoul(format, nullptr, 16)) : 0x0110;
}
#endif
