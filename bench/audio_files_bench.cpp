// bench-libs: orva_audio
// Whole sound files, process against process, both from files, held to two cores; each
// program is started afresh (as the web server and the dialogs start them) and timed by
// its wall time and its CPU time (wait4). garrowin as the web server runs it, twice (a
// 16-bit 8 kHz WAV upload and the same sound as an A-law WAV upload, each into a 16-bit
// prompt WAV), beside sox doing the same two conversions and beside a bare copy of the
// same file work (copy_floor), at 10 s, 60 s and 600 s. AudioConvertFile into MP3 in a
// small process of ours (this program started again with --encode-mp3) beside the lame
// program on the same 16 kHz samples, at 60 s and 600 s, with both peak memories. Every
// output is checked: the prompts' WAV headers, and our samples equal to sox's (the
// upload's peak is above the normalising level and the tone has no silence to trim, so
// garrowin keeps every sample but the last); the copies equal to the uploads (the
// A-law one with each block twice, as many bytes as its prompt); both MP3
// files decode (mpg123) to the input's length and about its loudness.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_ratio.h"
#include "common/file_replace.h"
#include "dialog/framework/audio.h"

extern char** environ;

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orva-audiobench-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
  }();
  return folder;
}

// Runs the program (see BenchRunProcess); true when it exits with 0.
bool Run(const std::vector<std::string>& argv, const std::vector<std::string>* env = nullptr,
         const std::string& outPath = "") {
  return BenchRunProcess(argv, env, outPath).ok;
}

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// The samples of a 16-bit mono 8 kHz WAV file, whose header must say exactly that and
// the data's length; empty when it does not.
bool PromptSamples(const std::string& path, std::string* samples) {
  std::string b = BenchReadFile(path);
  samples->clear();
  // sox may put a longer format chunk or more chunks: find "data" after "fmt ".
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0) return false;
  if (Le32(b, 4) != b.size() - 8 || Le16(b, 20) != 1 || Le16(b, 22) != 1 || Le32(b, 24) != 8000 ||
      Le32(b, 28) != 16000 || Le16(b, 32) != 2 || Le16(b, 34) != 16)
    return false;
  size_t at = 20 + Le32(b, 16);
  while (at + 8 <= b.size() && b.compare(at, 4, "data") != 0) at += 8 + Le32(b, at + 4);
  if (at + 8 > b.size() || Le32(b, at + 4) != b.size() - at - 8) return false;
  *samples = b.substr(at + 8);
  return true;
}

// A two-tone sound with a peak of about 29500 and no silence.
std::vector<int16_t> Tone(int rate, int seconds) {
  std::vector<int16_t> s(static_cast<size_t>(rate) * seconds);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.2356) + 9500 * std::sin(i * 0.8639)));
  return s;
}

bool WriteRaw(const std::string& path, const std::vector<int16_t>& s) {
  return FileReplaceWhole(path.c_str(), s.data(), s.size() * 2, FileModePrivate);
}

// The uploads of one length: a 16-bit WAV and an A-law WAV made from it by sox.
struct Uploads {
  std::string pcm, alaw;
};

bool MakeUploads(int seconds, Uploads* u) {
  std::string raw = Folder() + "/tone" + std::to_string(seconds) + ".raw";
  u->pcm = Folder() + "/upload" + std::to_string(seconds) + ".wav";
  u->alaw = Folder() + "/upload" + std::to_string(seconds) + "-alaw.wav";
  return WriteRaw(raw, Tone(8000, seconds)) &&
         Run({"sox", "-t", "raw", "-r", "8000", "-e", "signed-integer", "-b", "16", "-c", "1", raw, u->pcm}) &&
         Run({"sox", u->pcm, "-e", "a-law", "-b", "8", u->alaw}) && unlink(raw.c_str()) == 0;
}

// Two runs as fresh processes: their summed wall and CPU times; ok when both exit 0.
BenchSample TwoProcesses(const std::vector<std::string> argv[2], const std::vector<std::string>* env[2]) {
  BenchSample s{0, true, 0};
  for (int i = 0; i < 2; ++i) {
    BenchProcess p = BenchRunProcess(argv[i], env[i]);
    s.value += p.wall;
    s.cpu += p.cpu;
    s.ok = s.ok && p.ok;
  }
  return s;
}

// Runs garrowin on both uploads; its prompts.
BenchSample GarrowinTwice(const Uploads& u, std::string prompts[2]) {
  const std::string uploads[2] = {u.pcm, u.alaw};
  std::string dest[2] = {Folder() + "/ours1.wav", Folder() + "/ours2.wav"};
  std::vector<std::string> env[2], argv[2];
  const std::vector<std::string>* envs[2];
  for (int i = 0; i < 2; ++i) {
    env[i] = {"file=" + uploads[i], "dest=" + dest[i], "PATH=/usr/bin:/bin"};
    argv[i] = {ORVA_GARROWIN_PATH};
    envs[i] = &env[i];
  }
  BenchSample s = TwoProcesses(argv, envs);
  for (int i = 0; i < 2; ++i) s.ok = PromptSamples(dest[i], &prompts[i]) && s.ok;
  return s;
}

BenchSample SoxTwice(const Uploads& u, std::string prompts[2]) {
  const std::string uploads[2] = {u.pcm, u.alaw};
  std::string dest[2] = {Folder() + "/sox1.wav", Folder() + "/sox2.wav"};
  std::vector<std::string> argv[2];
  const std::vector<std::string>* envs[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) argv[i] = {"sox", uploads[i], "-e", "signed-integer", "-b", "16", dest[i]};
  BenchSample s = TwoProcesses(argv, envs);
  for (int i = 0; i < 2; ++i) s.ok = PromptSamples(dest[i], &prompts[i]) && s.ok;
  return s;
}

// The bare file work of the two conversions; the copies must equal the uploads.
BenchSample CopyTwice(const Uploads& u) {
  const std::string uploads[2] = {u.pcm, u.alaw};
  std::string dest[2] = {Folder() + "/copy1.wav", Folder() + "/copy2.wav"};
  std::vector<std::string> argv[2];
  const std::vector<std::string>* envs[2] = {nullptr, nullptr};
  // The A-law upload's prompt has two bytes a sample: its copy writes each block twice.
  argv[0] = {ORVA_COPY_FLOOR_PATH, uploads[0], dest[0]};
  argv[1] = {ORVA_COPY_FLOOR_PATH, uploads[1], dest[1], "2"};
  BenchSample s = TwoProcesses(argv, envs);
  s.ok = s.ok && BenchReadFile(dest[0]) == BenchReadFile(uploads[0]);
  std::string alaw = BenchReadFile(uploads[1]), twice;
  for (size_t at = 0; at < alaw.size(); at += 65536) twice += alaw.substr(at, 65536) + alaw.substr(at, 65536);
  return {s.value, s.ok && BenchReadFile(dest[1]) == twice, s.cpu};
}

// ---- MP3 ----

// Driver mode: --encode-mp3 <raw 16-bit 16 kHz samples> <mp3 file>, as the voice mail
// makes its MP3 copy (AudioConvertFile into 0x610).
int EncodeMp3File(const char* source, const char* dest) {
  return AudioConvertFile(dest, kAudioFormatMp3At16k, source, 0x0110) ? 0 : 1;
}

// The file decodes (mpg123) to mono 16 kHz samples, at least as many as the input's
// (our conversion drops the last sample) and at most the encoder's delay and the last
// frame's padding more (the frames carry no note of either), and about as loud.
bool Mp3SoundsLikeInput(const std::string& mp3, const std::vector<int16_t>& input) {
  std::string decoded = Folder() + "/decoded.raw";
  if (!Run({"mpg123", "-q", "-s", mp3}, nullptr, decoded)) return false;
  std::string b = BenchReadFile(decoded);
  unlink(decoded.c_str());
  size_t n = b.size() / 2;
  if (n + 1 < input.size() || n > input.size() + 3 * 1152) return false;
  double inEnergy = 0, outEnergy = 0;
  for (int16_t s : input) inEnergy += double(s) * s;
  for (size_t i = 0; i < n; ++i) {
    int16_t s = static_cast<int16_t>(static_cast<uint8_t>(b[2 * i]) | (static_cast<uint8_t>(b[2 * i + 1]) << 8));
    outEnergy += double(s) * s;
  }
  double ratio = outEnergy / inEnergy;
  return ratio > 0.8 && ratio < 1.25;
}

// One MP3 encoding as a fresh process: ours (this program as the driver) or lame.
BenchSample Mp3Once(bool ours, const std::string& self, const std::string& raw, const std::string& mp3,
                    const std::vector<int16_t>& pcm, double* peakMiB) {
  unlink(mp3.c_str());
  std::vector<std::string> argv;
  if (ours) {
    argv = {self, "--encode-mp3", raw, mp3};
  } else {
    argv = {"lame", "-r", "-s", "16", "-m", "m", "--bitwidth", "16", "--signed", "--little-endian",
            "-t", "--noreplaygain", "--silent", raw, mp3};
  }
  BenchProcess p = BenchRunProcess(argv);
  BenchSample s{p.wall, p.ok && Mp3SoundsLikeInput(mp3, pcm), p.cpu};
  // Once more, untimed, under GNU time for the peak size.
  *peakMiB = BenchPeakMiB(argv, Folder() + "/peak.txt");
  s.ok = s.ok && *peakMiB > 0 && Mp3SoundsLikeInput(mp3, pcm);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--encode-mp3") == 0) return EncodeMp3File(argv[2], argv[3]);
  if (!BenchPinTwoCores()) return 1;
  int reps = BenchRepetitions(argc, argv, 8);
  bool quick = BenchQuick(argc, argv);
  bool ok = true;

  for (int seconds : {10, 60, 600}) {
    if (quick && seconds == 600) continue;
    Uploads uploads;
    if (!MakeUploads(seconds, &uploads)) {
      fprintf(stderr, "audio_files_bench: cannot make the %d s uploads with sox\n", seconds);
      return 1;
    }
    // Repetitions rotate the order of the three (half of them with a peer first).
    std::vector<BenchSample> ours, sox, copy;
    std::string oursPrompts[2], soxPrompts[2];
    bool same = true;
    for (int r = 0; r < reps; ++r) {
      for (int k = 0; k < 3; ++k) {
        int which = (r % 2 == 0 ? k : 2 - k);  // ours, sox, copy; then copy, sox, ours
        if (which == 0) ours.push_back(GarrowinTwice(uploads, oursPrompts));
        if (which == 1) sox.push_back(SoxTwice(uploads, soxPrompts));
        if (which == 2) copy.push_back(CopyTwice(uploads));
      }
      // Every sample but the last, as sox's.
      for (int i = 0; i < 2; ++i)
        same = same && soxPrompts[i].size() == 2u * 8000 * seconds &&
               oursPrompts[i] == soxPrompts[i].substr(0, soxPrompts[i].size() - 2);
      bool right = ours.back().ok && sox.back().ok && copy.back().ok && same;
      if (!right) fprintf(stderr, "audio_files_bench: wrong output at %d s (repetition %d)\n", seconds, r + 1);
      ok = ok && right;
    }
    std::string length = std::to_string(seconds) + " s";
    BenchPrintWallCpu("garrowin x2 / sox x2, " + length, ours, sox, BenchTarget{1.0, 1.0});
    BenchPrintWallCpu("garrowin x2 / bare copy x2 (floor), " + length, ours, copy, BenchTarget{1.3, 1.3});
    BenchPrintWallCpu("floor: bare copy x2 / sox x2, " + length, copy, sox, BenchTarget{1.0, 1.0});
    for (const std::string& f : {uploads.pcm, uploads.alaw}) unlink(f.c_str());
  }

  char selfPath[4096];
  ssize_t len = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
  if (len <= 0) return 1;
  selfPath[len] = '\0';
  for (int seconds : {60, 600}) {
    if (quick && seconds == 600) continue;
    std::vector<int16_t> pcm = Tone(16000, seconds);
    std::string raw = Folder() + "/msg16.raw";
    if (!WriteRaw(raw, pcm)) return 1;
    std::string oursMp3 = Folder() + "/ours.mp3", lameMp3 = Folder() + "/lame.mp3";
    std::vector<double> oursPeak, lamePeak;
    std::string length = std::to_string(seconds) + " s";
    ok = BenchCompare(
             "MP3 16 kHz: AudioConvertFile process / lame, " + length, reps, BenchTarget{1.0, 1.0}, "s",
             [&] {
               oursPeak.push_back(0);
               return Mp3Once(true, selfPath, raw, oursMp3, pcm, &oursPeak.back());
             },
             [&] {
               lamePeak.push_back(0);
               return Mp3Once(false, selfPath, raw, lameMp3, pcm, &lamePeak.back());
             }) &&
         ok;
    BenchPrintRatio("MP3 peak memory: ours / lame, " + length, oursPeak, lamePeak, 2.0, "MiB");
    unlink(raw.c_str());
  }

  std::string cleanup = "rm -rf '" + Folder() + "'";
  if (system(cleanup.c_str()) != 0) ok = false;
  return ok ? 0 : 1;
}
