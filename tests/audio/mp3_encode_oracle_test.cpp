// MP3 output checked with mpg123: the frames decode at the input's rate and channel
// count to the input's length (plus the encoder's fixed delay, within one frame), the
// file is bare frames, and a machine without the encoder gets no MP3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "dialog/framework/audio.h"
#include "dialog/framework/audio/mp3_library.h"
#include "tests/audio/support/audio_bytes.h"
#include "tests/tools/support/program_runner.h"
#include "tests/support/outside_tool.h"

namespace {

// The encoder puts this many samples of its own before the first input sample.
constexpr size_t kEncoderDelay = 1105;

std::vector<int16_t> Sine(size_t n, int channels) {
  std::vector<int16_t> s(n * channels);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(20000 * std::sin(static_cast<double>(i / channels) * 0.1));
  return s;
}

struct Decoded {
  std::string rate, channels;
  size_t samples = 0;
};

Decoded DecodeWithMpg123(const std::string& mp3) {
  TempFolder folder;
  Decoded d;
  ProgramResult r = RunTool("mpg123", {"-q", "-w", folder.File("d.wav"), mp3});
  EXPECT_EQ(0, r.exitCode) << r.err;
  d.rate = RunTool("soxi", {"-r", folder.File("d.wav")}).out;
  d.channels = RunTool("soxi", {"-c", folder.File("d.wav")}).out;
  d.samples = static_cast<size_t>(std::atol(RunTool("soxi", {"-s", folder.File("d.wav")}).out.c_str()));
  return d;
}

// The frames decoded from a file that holds bytes.
Decoded DecodeBytesWithMpg123(const std::string& bytes) {
  TempFolder folder;
  WriteFileBytes(folder.File("out.mp3"), bytes);
  return DecodeWithMpg123(folder.File("out.mp3"));
}

// A sine of frames frames of channels channels, encoded in memory into *bytes.
void EncodeSine(size_t frames, int channels, AudioFormat format, std::string* bytes) {
  std::vector<int16_t> pcm = Sine(frames, channels);
  int32_t length = 0;
  uint8_t* mp3 = Mp3Encode(pcm.data(), format, static_cast<int32_t>(pcm.size()), &length);
  ASSERT_NE(nullptr, mp3);
  bytes->assign(reinterpret_cast<char*>(mp3), static_cast<size_t>(length));
  free(mp3);
}

TEST(Mp3EncodeOracle, Mpg123DecodesAtTheInputRateAndChannels) {
  ORVA_NEED_TOOL("mpg123");
  ORVA_NEED_TOOL("soxi");
  struct {
    AudioFormat format;
    size_t frames;
    int channels;
    const char* rate;
    size_t frameSize;
  } cases[] = {
      {0x0110, 16000, 1, "16000\n", 576}, {0x0108, 8000, 1, "8000\n", 576},
      {0x052C, 44100, 2, "44100\n", 1152}, {0x0130, 4800, 1, "48000\n", 1152},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::string bytes;
    ASSERT_NO_FATAL_FAILURE(EncodeSine(c.frames, c.channels, c.format, &bytes));
    // Bare frames: a frame sync first, no ID3 tag, no Xing/Info frame.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(0xFF, static_cast<uint8_t>(bytes[0]));
    EXPECT_EQ(0xE0, static_cast<uint8_t>(bytes[1]) & 0xE0);
    EXPECT_EQ(std::string::npos, bytes.find("ID3"));
    EXPECT_EQ(std::string::npos, bytes.find("Xing"));
    EXPECT_EQ(std::string::npos, bytes.find("Info"));
    Decoded d = DecodeBytesWithMpg123(bytes);
    EXPECT_EQ(c.rate, d.rate);
    EXPECT_EQ(std::to_string(c.channels) + "\n", d.channels);
    EXPECT_GE(d.samples, c.frames + kEncoderDelay);
    EXPECT_LT(d.samples, c.frames + kEncoderDelay + c.frameSize);
  }
}

TEST(Mp3EncodeOracle, VoiceMessageCopyIs16kHzMono) {
  ORVA_NEED_TOOL("mpg123");
  ORVA_NEED_TOOL("soxi");
  TempFolder folder;
  WriteFileBytes(folder.File("rec.pcm"), Pcm16Bytes(Sine(8000, 1)));
  ASSERT_EQ(1, AudioConvertFile(folder.File("rec.mp3").c_str(), 0x0610, folder.File("rec.pcm").c_str(), 0x0108));
  Decoded d = DecodeWithMpg123(folder.File("rec.mp3"));
  EXPECT_EQ("16000\n", d.rate);
  EXPECT_EQ("1\n", d.channels);
  EXPECT_GE(d.samples, 15998 + kEncoderDelay);
  EXPECT_LT(d.samples, 15998 + kEncoderDelay + 576);
}

// A sound of many encoder blocks, not a whole number of them, goes to the encoder in
// pieces: the frames decode to its length all the same, and a file converted within
// one rate (read and encoded block by block) holds exactly the frames of the same
// samples encoded from memory.
TEST(Mp3EncodeOracle, LongSoundInBlocksDecodesToItsLength) {
  ORVA_NEED_TOOL("mpg123");
  ORVA_NEED_TOOL("soxi");
  struct {
    AudioFormat format;
    size_t frames;
    int channels;
    size_t frameSize;
  } cases[] = {{0x0110, 16000 * 7 + 4321, 1, 576}, {0x052C, 44100 * 3 + 777, 2, 1152}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::string bytes;
    ASSERT_NO_FATAL_FAILURE(EncodeSine(c.frames, c.channels, c.format, &bytes));
    Decoded d = DecodeBytesWithMpg123(bytes);
    EXPECT_GE(d.samples, c.frames + kEncoderDelay);
    EXPECT_LT(d.samples, c.frames + kEncoderDelay + c.frameSize);
  }
  // The voice message's own format, from a raw file of the same rate: every sample
  // but the last (the source peaks above the normalising level, so none changes).
  TempFolder folder;
  std::vector<int16_t> pcm = Sine(16000 * 7 + 4321, 1);
  for (int16_t& v : pcm) v = static_cast<int16_t>(v * 3 / 2);  // peak 30000
  WriteFileBytes(folder.File("rec.pcm"), Pcm16Bytes(pcm));
  ASSERT_EQ(1, AudioConvertFile(folder.File("rec.mp3").c_str(), 0x0610, folder.File("rec.pcm").c_str(), 0x0110));
  int32_t length = 0;
  uint8_t* mp3 = Mp3Encode(pcm.data(), 0x0110, static_cast<int32_t>(pcm.size() - 1), &length);
  ASSERT_NE(nullptr, mp3);
  EXPECT_TRUE(std::string(reinterpret_cast<char*>(mp3), static_cast<size_t>(length)) ==
              ReadFileBytes(folder.File("rec.mp3")));
  free(mp3);
  Decoded d = DecodeWithMpg123(folder.File("rec.mp3"));
  EXPECT_GE(d.samples, pcm.size() - 1 + kEncoderDelay);
  EXPECT_LT(d.samples, pcm.size() - 1 + kEncoderDelay + 576);
}

TEST(Mp3Encode, WithoutTheEncoderThereIsNoMp3) {
  TempFolder folder;
  std::vector<int16_t> pcm = Sine(1600, 1);
  Mp3SetEncoderLibrary(folder.File("libmp3lame.so.0").c_str());
  int32_t length = -1;
  EXPECT_EQ(nullptr, Mp3Encode(pcm.data(), 0x0110, 1600, &length));
  EXPECT_EQ(-1, length);
  WriteFileBytes(folder.File("rec.pcm"), Pcm16Bytes(pcm));
  WriteFileBytes(folder.File("rec.mp3"), "older copy");
  EXPECT_EQ(0, AudioConvertFile(folder.File("rec.mp3").c_str(), 0x0610, folder.File("rec.pcm").c_str(), 0x0108));
  EXPECT_EQ("older copy", ReadFileBytes(folder.File("rec.mp3")));
  Mp3SetEncoderLibrary(nullptr);
  uint8_t* mp3 = Mp3Encode(pcm.data(), 0x0110, 1600, &length);
  EXPECT_NE(nullptr, mp3);
  free(mp3);
}

TEST(Mp3Encode, RefusesInputItCannotEncode) {
  std::vector<int16_t> pcm = Sine(1600, 1);
  struct {
    const char* name;
    const int16_t* data;
    AudioFormat format;
    int32_t count;
  } cases[] = {
      {"null buffer", nullptr, 0x0110, 1600},   {"count 0", pcm.data(), 0x0110, 0},
      {"mu-law input", pcm.data(), 0x0310, 1600}, {"MP3 input", pcm.data(), 0x0610, 1600},
      {"rate without an MP3 form", pcm.data(), 0x010A, 1600},
  };
  for (const auto& c : cases) EXPECT_EQ(nullptr, Mp3Encode(c.data, c.format, c.count, nullptr)) << c.name;
}

}  // namespace
