// The caller's side of the audio: which play items the host takes, the keys from the
// script, and recordings written as raw 8 kHz 16-bit PCM (tone or a sound file, then
// silence) while SilenceMs counts the silence heard so far.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/files.h"
#include "common/strings.h"
#include "platform/clock.h"
#include "standins/host/host_internal.h"
#include "standins/host/host_slots.h"

namespace {

const char kRecordPrefix[] = "/record/";
constexpr int kSamplesPerMs = 8;
// The recording is written a second of samples at a time, whatever its length.
constexpr size_t kChunkSamples = 8000;
// How often the ticker looks at the time on the real clock.
constexpr uint32_t kTickerMs = 5;
// How often it looks on a virtual clock, in real time.
constexpr uint32_t kVirtualTickerMs = 1;

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Advances SilenceMs while the recording runs and hangs up when the script says so.
void RecordingTicker(HostDialog* dialog, int soundMs) {
  HostRecording& rec = dialog->recording;
  bool hungUp = false;
  while (!rec.stop.load()) {
    uint64_t elapsed = PlatformTickMs() - rec.startMs;
    if (elapsed > static_cast<uint64_t>(soundMs)) {
      __atomic_store_n(&dialog->ctx.SilenceMs, static_cast<int32_t>(elapsed - static_cast<uint64_t>(soundMs)),
                       __ATOMIC_RELEASE);
    }
    if (!hungUp && rec.step.hangUpAfterMs >= 0 && elapsed >= static_cast<uint64_t>(rec.step.hangUpAfterMs)) {
      hungUp = true;
      __atomic_store_n(&dialog->ctx.AbortFlag, 1, __ATOMIC_RELEASE);
    }
    // On a virtual clock the dialog's own waits move the time: the ticker follows them
    // without moving it (a short sleep of real time, never a wait on the clock), so that
    // a recording lasts as long as the dialog let it run.
    if (PlatformClockIsVirtual()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kVirtualTickerMs));
    } else {
      PlatformSleepMs(kTickerMs);
    }
  }
}

// Length in milliseconds of what the caller says before the silence.
int SoundMs(const ScriptRecording& step, std::string* sound) {
  if (step.soundFile.empty()) return step.toneMs;
  *sound = ReadFile(step.soundFile);
  sound->resize(sound->size() & ~static_cast<size_t>(1));
  return static_cast<int>(sound->size() / 2 / kSamplesPerMs);
}

// Writes `samples` samples of what the caller said (the sound's bytes, else the tone for
// its first toneSamples) and silence after it to out, a chunk at a time. 1 when all were
// written.
bool WriteRecordingSamples(FILE* out, const std::string& sound, uint64_t toneSamples, uint64_t samples) {
  char chunk[kChunkSamples * 2];
  for (uint64_t at = 0; at < samples;) {
    size_t count = static_cast<size_t>(samples - at < kChunkSamples ? samples - at : kChunkSamples);
    memset(chunk, 0, count * 2);
    for (size_t i = 0; i < count; ++i) {
      uint64_t n = at + i;
      if (!sound.empty()) {
        if (2 * n + 1 >= sound.size()) break;
        chunk[2 * i] = sound[2 * n];
        chunk[2 * i + 1] = sound[2 * n + 1];
      } else if (n < toneSamples) {
        auto sample = static_cast<int16_t>(8000.0 * sin(2.0 * M_PI * 425.0 * static_cast<double>(n) / 8000.0));
        chunk[2 * i] = static_cast<char>(sample & 0xFF);
        chunk[2 * i + 1] = static_cast<char>((sample >> 8) & 0xFF);
      }
    }
    if (fwrite(chunk, 2, count, out) != count) return false;
    at += count;
  }
  return true;
}

// Replaces the file at path by the recording: written beside it, then renamed over it.
bool WriteRecording(const std::string& path, const std::string& sound, uint64_t toneSamples, uint64_t samples) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  bool ok = WriteRecordingSamples(out, sound, toneSamples, samples);
  ok = fclose(out) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

bool HostPlayAccepts(const std::string& recordDir, const HostScript& script, const char* item) {
  for (const std::string& pattern : script.playFailPatterns) {
    if (HostGlobMatch(item, pattern.c_str())) return false;
  }
  if (item[0] == '@') return true;
  std::string path = recordDir + "/" + item;
  if (StrEndsWithNoCase(item, ".pcm")) return IsRegularFile(path);
  return true;
}

int32_t HostNextKey(HostDialog* dialog, int32_t timeoutMs) {
  if (__atomic_load_n(&dialog->ctx.AbortFlag, __ATOMIC_ACQUIRE)) return 0;
  if (timeoutMs == 0 && dialog->pendingOutput == 0) return 0;
  if (dialog->script.keys.empty()) {
    HostLog(dialog, "the caller hangs up (no more key steps)");
    __atomic_store_n(&dialog->ctx.AbortFlag, 1, __ATOMIC_RELEASE);
    return 0;
  }
  ScriptKey step = dialog->script.keys.front();
  dialog->script.keys.pop_front();
  switch (step.kind) {
    case ScriptKey::Key:
      return step.key;
    case ScriptKey::Timeout:
      dialog->pendingOutput = 0;  // the queued output has played out meanwhile
      return 0;
    case ScriptKey::HangUp:
      HostLog(dialog, "the caller hangs up");
      __atomic_store_n(&dialog->ctx.AbortFlag, 1, __ATOMIC_RELEASE);
      return 0;
  }
  return 0;
}

// 1 when a component of the path (between '/' or '\\') is "..": the path could leave
// its folder. Dots inside a file name ("a..b.pcm") are harmless.
static bool HasParentComponent(const char* path) {
  const char* start = path;
  for (const char* p = path;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
      if (*p == '\0') return false;
      start = p + 1;
    }
  }
}

void HostRecordingStart(HostDialog* dialog, const char* virtualPath) {
  HostRecording& rec = dialog->recording;
  if (rec.active) {
    HostFinding(dialog, "RecordStart while a recording runs");
    HostRecordingStop(dialog);
  }
  if (!virtualPath || !StrStartsWithNoCase(virtualPath, kRecordPrefix) || HasParentComponent(virtualPath)) {
    HostFinding(dialog, std::string("RecordStart with a path outside ") + kRecordPrefix + ": " +
                            (virtualPath ? virtualPath : "NULL"));
    return;
  }
  // The folder comes from the profile, as the modules' own mapping finds it.
  char mapped[4096];
  if (!MapVirtualPath(mapped, sizeof mapped, virtualPath)) {
    HostFinding(dialog, std::string("RecordStart: the profile names no folder for ") + virtualPath);
    return;
  }
  rec.path = mapped;
  StrLCopy(dialog->ctx.RecordPath, rec.path.c_str(), sizeof dialog->ctx.RecordPath);
  rec.step = ScriptRecording{};
  rec.step.toneMs = 2000;  // without a script step the caller speaks for two seconds
  if (!dialog->script.recordings.empty()) {
    rec.step = dialog->script.recordings.front();
    dialog->script.recordings.pop_front();
  }
  std::string sound;
  int soundMs = SoundMs(rec.step, &sound);
  rec.active = true;
  rec.stop.store(false);
  rec.startMs = PlatformTickMs();
  rec.ticker = std::thread(RecordingTicker, dialog, soundMs);
  HostLog(dialog, "RecordStart " + std::string(virtualPath) + " -> " + rec.path);
}

void HostRecordingStop(HostDialog* dialog) {
  HostRecording& rec = dialog->recording;
  if (!rec.active) return;
  rec.stop.store(true);
  rec.ticker.join();
  rec.active = false;
  // The recording holds what was heard until the module stopped it: a caller who would
  // speak longer is cut off there.
  uint64_t elapsed = PlatformTickMs() - rec.startMs;
  std::string sound;
  int soundMs = SoundMs(rec.step, &sound);
  uint64_t heardMs = elapsed < static_cast<uint64_t>(soundMs) ? elapsed : static_cast<uint64_t>(soundMs);
  if (!WriteRecording(rec.path, sound, heardMs * kSamplesPerMs, elapsed * kSamplesPerMs)) {
    HostFinding(dialog, "cannot write the recording " + rec.path);
  }
  HostLog(dialog, "RecordStop " + rec.path + " (" + std::to_string(elapsed) + " ms, " + std::to_string(heardMs) +
                      " ms before the silence" + (heardMs < static_cast<uint64_t>(soundMs) ? ", cut off" : "") + ")");
}

int32_t HostSlotRecordStart(DialogContext* ctx, const char* path, int32_t zero) {
  HostDialog* d = HostSlotEnter("RecordStart", ctx);
  if (!d) return 0;
  if (zero != 0) HostFinding(d, "RecordStart with " + std::to_string(zero) + " as its third value");
  HostRecordingStart(d, path);
  return 1;
}

int32_t HostSlotRecordStop(DialogContext* ctx) {
  HostDialog* d = HostSlotEnter("RecordStop", ctx);
  if (!d) return 0;
  if (!d->recording.active) HostLog(d, "RecordStop without a recording");
  HostRecordingStop(d);
  return 1;
}
