// Mp3Encode from several dialog threads at once: the encoder library is loaded once
// and stays loaded (no load and unload per call, which races in the loader), and every
// thread gets the same bytes for the same sound.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <thread>
#include <vector>

#include "dialog/framework/audio.h"

namespace {

constexpr AudioFormat kPcm16kMono = 0x0110;

std::vector<int16_t> Tone(size_t n) {
  std::vector<int16_t> pcm(n);
  for (size_t i = 0; i < n; ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
  return pcm;
}

std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm) {
  int32_t length = 0;
  uint8_t* mp3 = Mp3Encode(pcm.data(), kPcm16kMono, static_cast<int32_t>(pcm.size()), &length);
  std::vector<uint8_t> bytes;
  if (mp3) bytes.assign(mp3, mp3 + length);
  free(mp3);
  return bytes;
}

}  // namespace

TEST(Mp3EncodeThreads, TheEncoderStaysLoadedAfterACall) {
  ASSERT_FALSE(Encode(Tone(1600)).empty());
  void* kept = dlopen("libmp3lame.so.0", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(kept, nullptr) << "the encoder library was unloaded after the call";
  if (kept) dlclose(kept);  // drops only the reference taken here
}

TEST(Mp3EncodeThreads, DialogsEncodeAtOnce) {
  const std::vector<int16_t> pcm = Tone(16000);
  const std::vector<uint8_t> expected = Encode(pcm);
  ASSERT_FALSE(expected.empty());
  constexpr int kThreads = 6, kCalls = 4;
  std::vector<std::vector<uint8_t>> got(kThreads * kCalls);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int c = 0; c < kCalls; ++c) got[t * kCalls + c] = Encode(pcm);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected) << "call " << i;
}
