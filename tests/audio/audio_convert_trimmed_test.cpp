// Converting with trimming in one write: the file is byte for byte what a conversion
// followed by a trim of its result leaves, for each kind of destination; refusals
// leave an existing destination alone.
#include <gtest/gtest.h>

#include "dialog/framework/audio.h"
#include "tests/audio/support/audio_bytes.h"
#include "tests/tools/support/program_runner.h"

namespace {

// n samples of zero with a tone of amplitude `loud` in samples [from, to).
std::vector<int16_t> Speech(size_t n, size_t from, size_t to, int16_t loud) {
  std::vector<int16_t> s(n, 0);
  for (size_t i = from; i < to && i < n; ++i) s[i] = ((i - from) % 2) ? static_cast<int16_t>(-loud) : loud;
  return s;
}

TEST(AudioConvertFileTrimmed, WritesWhatConvertingThenTrimmingLeaves) {
  struct {
    const char* name;
    std::string source;  // file name: ".wav" is read by its header
    std::string sourceBytes;
    AudioFormat sourceFormat;  // of a raw source
    std::string dest;
    AudioFormat destFormat;
    int16_t threshold;
  } cases[] = {
      {"8 kHz WAV to a raw prompt, loud in the middle", "up.wav",
       WavFile(1, 1, 8000, 16, Pcm16Bytes(Speech(24000, 10000, 12000, 20000))), 0, "p.pcm", 0x0108, 1500},
      {"to a WAV prompt: the header gets the kept length", "up.wav",
       WavFile(1, 1, 8000, 16, Pcm16Bytes(Speech(24000, 10000, 12000, 20000))), 0, "p.wav", 0x0108, 1500},
      {"loud up to both ends keeps everything", "up.pcm", Pcm16Bytes(Speech(9000, 0, 9000, 30000)), 0x0108, "p.wav",
       0x0108, 1500},
      {"all quiet leaves no samples", "up.wav", WavFile(1, 1, 8000, 16, Pcm16Bytes(Speech(9000, 0, 9000, 900))), 0,
       "p.wav", 0x0108, 1500},
      {"quiet source normalised above the threshold", "up.pcm", Pcm16Bytes(Speech(20000, 9000, 9100, 1200)), 0x0108,
       "p.pcm", 0x0108, 1500},
      {"A-law upload", "up.wav", WavFile(6, 1, 8000, 8, std::string(16000, '\xD5') + std::string(500, '\x2A')), 0,
       "p.pcm", 0x0108, 1500},
      {"16 kHz upload resampled", "up.wav", WavFile(1, 1, 16000, 16, Pcm16Bytes(Speech(48000, 20000, 22000, 20000))),
       0, "p.pcm", 0x0108, 1500},
      {"to A-law: margins in bytes of A-law", "up.pcm", Pcm16Bytes(Speech(24000, 10000, 12000, 20000)), 0x0108,
       "p.wav", 0x0208, 1500},
      {"to mu-law at 16 kHz", "up.pcm", Pcm16Bytes(Speech(24000, 10000, 12000, 20000)), 0x0108, "p.pcm", 0x0310, 200},
      {"to stereo", "up.pcm", Pcm16Bytes(Speech(24000, 10000, 12000, 20000)), 0x0108, "p.wav", 0x0508, 1500},
      // Sources of several blocks of the streamed conversion: the loud part across a
      // block's edge, or only in the last block, or a quiet source whose peak lies late.
      {"loud across a block edge, normalised", "up.pcm", Pcm16Bytes(Speech(40000, 8100, 8300, 1200)), 0x0108,
       "p.wav", 0x0108, 1500},
      {"loud only at the very end of a long source", "up.wav",
       WavFile(1, 1, 8000, 16, Pcm16Bytes(Speech(30000, 29990, 30000, 20000))), 0, "p.wav", 0x0108, 1500},
      {"loud only at the very start of a long source", "up.pcm", Pcm16Bytes(Speech(30000, 0, 3, 20000)), 0x0108,
       "p.pcm", 0x0108, 1500},
      {"mu-law upload of several blocks to A-law", "up.wav",
       WavFile(7, 1, 8000, 8, std::string(17000, '\xFF') + std::string(300, '\x20') + std::string(9000, '\xFF')), 0,
       "p.wav", 0x0208, 1500},
      // Loud 16-bit sources stay as they are: their kept bytes are copied from the
      // source's data, wherever it starts in the file.
      {"loud 16-bit upload trimmed from the middle", "up.wav",
       WavFile(1, 1, 8000, 16, Pcm16Bytes(Speech(90000, 41000, 43001, 30000))), 0, "p.wav", 0x0108, 1500},
      {"loud 16-bit upload with a chunk before its data", "up.wav",
       RiffWave(Chunk("fmt ", FormatBody(1, 1, 8000, 16)) + Chunk("LIST", std::string(7, 'x')) +
                Chunk("data", Pcm16Bytes(Speech(90000, 37001, 70000, 30000)))),
       0, "p.pcm", 0x0108, 1500},
      {"loud raw source to a raw prompt", "up.pcm", Pcm16Bytes(Speech(90000, 4100, 85000, 30000)), 0x0108, "p.pcm",
       0x0108, 1500},
      {"one sample gives an empty prompt", "up.wav", WavFile(1, 1, 8000, 16, Pcm16Bytes({30000})), 0, "p.wav", 0x0108,
       1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::string source = folder.File(c.source);
    WriteFileBytes(source, c.sourceBytes);
    std::string twoSteps = folder.File("two-" + c.dest);
    ASSERT_EQ(1, AudioConvertFile(twoSteps.c_str(), c.destFormat, source.c_str(), c.sourceFormat));
    ASSERT_EQ(1, AudioTrimSilence(twoSteps.c_str(), c.destFormat, c.threshold));
    std::string oneStep = folder.File(c.dest);
    ASSERT_EQ(1, AudioConvertFileTrimmed(oneStep.c_str(), c.destFormat, source.c_str(), c.sourceFormat, c.threshold));
    EXPECT_EQ(ReadFileBytes(twoSteps), ReadFileBytes(oneStep));
  }
}

// One loud sample in a long quiet source, wherever it lies: at either end, and near
// every multiple of 4096 samples counted from the front and from the back (where blocks
// of a power-of-two size begin and end when the source is read in either direction).
TEST(AudioConvertFileTrimmed, OneLoudSampleIsFoundWhereverItLies) {
  constexpr size_t kSamples = 40000;
  const size_t outputs = kSamples - 1;  // every sample but the last is converted
  std::vector<size_t> positions = {0, outputs - 1};
  for (size_t m = 1; m * 4096 + 1 < outputs; ++m) {
    for (size_t d = 0; d < 3; ++d) {
      positions.push_back(m * 4096 + d - 1);
      positions.push_back(outputs - m * 4096 + d - 1);
    }
  }
  TempFolder folder;
  std::string source = folder.File("up.pcm");
  std::string twoSteps = folder.File("two.pcm");
  std::string oneStep = folder.File("one.pcm");
  for (size_t at : positions) {
    SCOPED_TRACE(at);
    WriteFileBytes(source, Pcm16Bytes(Speech(kSamples, at, at + 1, 20000)));
    ASSERT_EQ(1, AudioConvertFile(twoSteps.c_str(), 0x0108, source.c_str(), 0x0108));
    ASSERT_EQ(1, AudioTrimSilence(twoSteps.c_str(), 0x0108, 1500));
    ASSERT_EQ(1, AudioConvertFileTrimmed(oneStep.c_str(), 0x0108, source.c_str(), 0x0108, 1500));
    std::string kept = ReadFileBytes(oneStep);
    EXPECT_EQ(ReadFileBytes(twoSteps), kept);
    EXPECT_FALSE(kept.empty());
  }
}

TEST(AudioConvertFileTrimmed, RefusalsLeaveAnExistingDestinationAlone) {
  TempFolder folder;
  std::string source = folder.File("up.wav");
  WriteFileBytes(source, WavFile(1, 1, 8000, 16, Pcm16Bytes(Speech(24000, 10000, 12000, 20000))));
  std::string dest = folder.File("p.wav");
  struct {
    const char* name;
    std::string source;
    AudioFormat destFormat;
    int16_t threshold;
  } cases[] = {
      {"MP3 has no reader to trim by", source, kAudioFormatMp3At16k, 1500},
      {"no profile default here", source, kAudioFormatPcm8k, -1},
      {"missing upload", folder.File("missing.wav"), kAudioFormatPcm8k, 1500},
      {"unreadable upload", folder.File("p.wav"), kAudioFormatPcm8k, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dest, "the previous prompt");
    EXPECT_EQ(0, AudioConvertFileTrimmed(dest.c_str(), c.destFormat, c.source.c_str(), 0, c.threshold));
    EXPECT_EQ("the previous prompt", ReadFileBytes(dest));
  }
  EXPECT_EQ(0, AudioConvertFileTrimmed(nullptr, kAudioFormatPcm8k, source.c_str(), 0, 1500));
  EXPECT_EQ(0, AudioConvertFileTrimmed(dest.c_str(), kAudioFormatPcm8k, nullptr, 0, 1500));
}

}  // namespace
