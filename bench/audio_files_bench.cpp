// bench-libs: orva_audio
// Whole sound files, process against process, both from files. garrowin as the web
// server runs it, twice (a 16-bit 8 kHz WAV upload and the same sound as an A-law WAV
// upload, each into a 16-bit prompt WAV), beside sox doing the same two conversions,
// at 10 s, 60 s and 600 s. Mp3Encode in a small process of ours (this program started
// again with --encode-mp3: it reads the raw samples, encodes and writes the file)
// beside the lame program on the same one minute of 16 kHz samples. Every output is
// checked: the prompts' WAV headers, and our samples equal to sox's (the upload's peak
// is above the normalising level and the tone has no silence to trim, so garrowin
// keeps every sample but the last); both MP3 files decode (mpg123) to about the input's
// length and loudness. Ratios are wall times (ours / peer). Two more lines show floors
// of the garrowin ratio on the machine: starting a program that does nothing, and a
// bare program that only reads the upload twice and writes it through a new file.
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

// Runs the program with standard input, output and error on /dev/null (standard output
// into outPath when given); true when it exits with 0. env null: this process's.
bool Run(const std::vector<std::string>& argv, const std::vector<std::string>* env = nullptr,
         const std::string& outPath = "") {
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (env) {
    for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

// Runs garrowin on both uploads; its prompts.
BenchSample GarrowinTwice(const Uploads& u, std::string prompts[2]) {
  const std::string uploads[2] = {u.pcm, u.alaw};
  std::string dest[2] = {Folder() + "/ours1.wav", Folder() + "/ours2.wav"};
  bool ok = true;
  double start = BenchNow();
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> env = {"file=" + uploads[i], "dest=" + dest[i], "PATH=/usr/bin:/bin"};
    ok = Run({ORVA_GARROWIN_PATH}, &env) && ok;
  }
  double seconds = BenchNow() - start;
  for (int i = 0; i < 2; ++i) ok = PromptSamples(dest[i], &prompts[i]) && ok;
  return {seconds, ok};
}

BenchSample SoxTwice(const Uploads& u, std::string prompts[2]) {
  const std::string uploads[2] = {u.pcm, u.alaw};
  std::string dest[2] = {Folder() + "/sox1.wav", Folder() + "/sox2.wav"};
  bool ok = true;
  double start = BenchNow();
  for (int i = 0; i < 2; ++i) ok = Run({"sox", uploads[i], "-e", "signed-integer", "-b", "16", dest[i]}) && ok;
  double seconds = BenchNow() - start;
  for (int i = 0; i < 2; ++i) ok = PromptSamples(dest[i], &prompts[i]) && ok;
  return {seconds, ok};
}

// ---- MP3 ----

// Driver mode: --encode-mp3 <raw 16 kHz samples> <mp3 file>.
int EncodeMp3File(const char* source, const char* dest) {
  std::string raw = BenchReadFile(source);
  std::vector<int16_t> pcm(raw.size() / 2);
  memcpy(pcm.data(), raw.data(), pcm.size() * 2);
  int32_t length = 0;
  uint8_t* mp3 = Mp3Encode(pcm.data(), 0x0110, static_cast<int32_t>(pcm.size()), &length);  // 16-bit mono, 16 kHz
  if (!mp3) return 1;
  int ok = FileReplaceWhole(dest, mp3, static_cast<size_t>(length), FileModePrivate);
  free(mp3);
  return ok ? 0 : 1;
}

// The file decodes (mpg123) to mono 16 kHz samples about as many and as loud as the input's.
bool Mp3SoundsLikeInput(const std::string& mp3, const std::vector<int16_t>& input) {
  std::string decoded = Folder() + "/decoded.raw";
  if (!Run({"mpg123", "-q", "-s", mp3}, nullptr, decoded)) return false;
  std::string b = BenchReadFile(decoded);
  unlink(decoded.c_str());
  size_t n = b.size() / 2;
  if (n + 3 * 1152 < input.size() || n > input.size() + 3 * 1152) return false;
  double inEnergy = 0, outEnergy = 0;
  for (int16_t s : input) inEnergy += double(s) * s;
  for (size_t i = 0; i < n; ++i) {
    int16_t s = static_cast<int16_t>(static_cast<uint8_t>(b[2 * i]) | (static_cast<uint8_t>(b[2 * i + 1]) << 8));
    outEnergy += double(s) * s;
  }
  double ratio = outEnergy / inEnergy;
  return ratio > 0.8 && ratio < 1.25;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--encode-mp3") == 0) return EncodeMp3File(argv[2], argv[3]);
  int reps = BenchRepetitions(argc, argv, 7);
  bool quick = BenchQuick(argc, argv);
  bool ok = true;

  for (int seconds : {10, 60, 600}) {
    if (quick && seconds == 600) continue;
    Uploads uploads;
    if (!MakeUploads(seconds, &uploads)) {
      fprintf(stderr, "audio_files_bench: cannot make the %d s uploads with sox\n", seconds);
      return 1;
    }
    std::string ours[2], sox[2];
    bool same = true;
    std::string name = "garrowin x2 / sox x2, " + std::to_string(seconds) + " s WAV and A-law WAV to 16-bit";
    double target = seconds == 60 ? 0.5 : -1;
    ok = BenchCompare(
             name + (seconds == 60 ? " (at most 0.5x)" : ""), reps, target, "s",
             [&] { return GarrowinTwice(uploads, ours); },
             [&] {
               BenchSample s = SoxTwice(uploads, sox);
               // Every sample but the last, as sox's.
               for (int i = 0; i < 2; ++i)
                 same = same && sox[i].size() == 2u * 8000 * seconds && ours[i] == sox[i].substr(0, sox[i].size() - 2);
               s.ok = s.ok && same;
               return s;
             }) &&
         ok;
    if (!same) fprintf(stderr, "audio_files_bench: garrowin's prompt differs from sox's at %d s\n", seconds);
    if (seconds == 60) {
      // The floors of the ratio on this machine, beside the same two sox runs: two
      // programs that do nothing (true), and two that do only the file work of a
      // conversion (read the upload twice, write the prompt through a new file).
      std::string copies[2] = {Folder() + "/copy1.wav", Folder() + "/copy2.wav"};
      // sox's prompts must stay our prompts' samples (every one but the last).
      auto soxAgain = [&] {
        BenchSample s = SoxTwice(uploads, sox);
        for (int i = 0; i < 2; ++i) s.ok = s.ok && ours[i] == sox[i].substr(0, sox[i].size() - 2);
        return s;
      };
      ok = BenchCompare(
               "floor: bare copy x2 / sox x2, 60 s (start-up and file work alone)", reps, -1, "s",
               [&] {
                 const std::string from[2] = {uploads.pcm, uploads.alaw};
                 double start = BenchNow();
                 bool ran = Run({ORVA_COPY_FLOOR_PATH, from[0], copies[0]}) &&
                            Run({ORVA_COPY_FLOOR_PATH, from[1], copies[1]});
                 double s = BenchNow() - start;
                 for (int i = 0; i < 2; ++i) ran = ran && BenchReadFile(copies[i]) == BenchReadFile(from[i]);
                 return BenchSample{s, ran};
               },
               soxAgain) &&
           ok;
      for (const std::string& c : copies) unlink(c.c_str());
      ok = BenchCompare(
               "floor: true x2 / sox x2, 60 s (start-up alone)", reps, -1, "s",
               [&] {
                 double start = BenchNow();
                 bool ran = Run({"true"}) && Run({"true"});
                 return BenchSample{BenchNow() - start, ran};
               },
               soxAgain) &&
           ok;
    }
    for (const std::string& f : {uploads.pcm, uploads.alaw}) unlink(f.c_str());
  }

  std::vector<int16_t> pcm = Tone(16000, 60);
  std::string raw = Folder() + "/msg16.raw";
  if (!WriteRaw(raw, pcm)) return 1;
  std::string oursMp3 = Folder() + "/ours.mp3", lameMp3 = Folder() + "/lame.mp3";
  char selfPath[4096];
  ssize_t len = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
  if (len <= 0) return 1;
  selfPath[len] = '\0';
  ok = BenchCompare(
           "MP3 1 min 16 kHz: Mp3Encode driver process / lame process", reps, -1, "s",
           [&] {
             unlink(oursMp3.c_str());
             double start = BenchNow();
             bool ran = Run({selfPath, "--encode-mp3", raw, oursMp3});
             double s = BenchNow() - start;
             return BenchSample{s, ran && Mp3SoundsLikeInput(oursMp3, pcm)};
           },
           [&] {
             unlink(lameMp3.c_str());
             double start = BenchNow();
             bool ran = Run({"lame", "-r", "-s", "16", "-m", "m", "--bitwidth", "16", "--signed", "--little-endian",
                             "-t", "--noreplaygain", "--silent", raw, lameMp3});
             double s = BenchNow() - start;
             return BenchSample{s, ran && Mp3SoundsLikeInput(lameMp3, pcm)};
           }) &&
       ok;

  std::string cleanup = "rm -rf '" + Folder() + "'";
  if (system(cleanup.c_str()) != 0) ok = false;
  return ok ? 0 : 1;
}
