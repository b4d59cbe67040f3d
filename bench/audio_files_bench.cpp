// bench-libs: orva_audio
// Whole-file work beside the usual programs on the same input: AudioConvertFile of a
// 10-minute 8 kHz recording to A-law WAV against sox, and Mp3Encode of one minute of
// 16 kHz sound against the lame program (which also reads and writes its files).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "dialog/framework/audio.h"

extern char** environ;

namespace {

std::string Folder() {
  static std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orva-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
  }();
  return folder;
}

// Writes seconds of a warbling tone as raw 16-bit samples; returns the path.
std::string RawFile(const char* name, int rate, int seconds) {
  std::string path = Folder() + "/" + name;
  std::vector<int16_t> s(static_cast<size_t>(rate) * seconds);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(12000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31));
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(s.data(), 2, s.size(), f) != s.size() || fclose(f) != 0) abort();
  return path;
}

void RunProgram(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) abort();
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) abort();
}

void BM_Ours_ConvertFile10Min(benchmark::State& state) {
  static std::string source = RawFile("rec10.pcm", 8000, 600);
  std::string dest = Folder() + "/ours.wav";
  for (auto _ : state)
    if (!AudioConvertFile(dest.c_str(), 0x0208, source.c_str(), 0x0108)) abort();
}

void BM_Sox_ConvertFile10Min(benchmark::State& state) {
  static std::string source = RawFile("rec10.pcm", 8000, 600);
  std::string dest = Folder() + "/sox.wav";
  for (auto _ : state)
    RunProgram({"sox", "-t", "raw", "-r", "8000", "-e", "signed-integer", "-b", "16", "-c", "1", source, "-e", "a-law",
                "-b", "8", dest});
}

void BM_Ours_Mp3Encode1Min(benchmark::State& state) {
  static std::string source = RawFile("msg16.pcm", 16000, 60);
  std::vector<int16_t> pcm(16000 * 60);
  FILE* f = fopen(source.c_str(), "rb");
  if (!f || fread(pcm.data(), 2, pcm.size(), f) != pcm.size()) abort();
  fclose(f);
  for (auto _ : state) {
    int32_t length = 0;
    uint8_t* mp3 = Mp3Encode(pcm.data(), 0x0110, static_cast<int32_t>(pcm.size()), &length);
    if (!mp3) abort();
    free(mp3);
  }
}

void BM_Lame_Mp3Encode1Min(benchmark::State& state) {
  static std::string source = RawFile("msg16.pcm", 16000, 60);
  std::string dest = Folder() + "/lame.mp3";
  for (auto _ : state)
    RunProgram({"lame", "-r", "-s", "16", "-m", "m", "--bitwidth", "16", "--signed", "--little-endian", "-t",
                "--silent", source, dest});
}

}  // namespace

BENCHMARK(BM_Ours_ConvertFile10Min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sox_ConvertFile10Min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Mp3Encode1Min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lame_Mp3Encode1Min)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
