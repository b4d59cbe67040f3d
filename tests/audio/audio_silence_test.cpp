// Silence trimming with its half-second margins and loudness limits, files of silence,
// and the two meters (silence at the end of a buffer, mean level).
#include <gtest/gtest.h>

#include <stdlib.h>

#include "common/profile.h"
#include "dialog/framework/audio.h"
#include "dialog/framework/audio/audio_internal.h"
#include "tests/audio/support/audio_bytes.h"
#include "tests/tools/support/program_runner.h"

namespace {

// n samples of zero with `loud`, -`loud`, `loud`, ... in samples [from, to).
std::vector<int16_t> Speech(size_t n, size_t from, size_t to, int16_t loud = 5000) {
  // Samples outside the range stay zero, which is quiet at each threshold the cases use, so the
  // range alone decides what is kept.
  std::vector<int16_t> s(n, 0);
  // The sign starts at `loud` and flips with each sample, so a range of one sample holds exactly
  // `loud`, sign included; the boundary cases depend on that. The `i < n` test lets `to` run past
  // the buffer.
  for (size_t i = from; i < to && i < n; ++i) s[i] = ((i - from) % 2) ? static_cast<int16_t>(-loud) : loud;
  return s;
}

// One recording with the bytes that must survive. `keptTo` is exclusive, and equal offsets mean
// the file ends up empty. Offsets are twice the sample index because a sample takes two bytes.
struct TrimCase {
  const char* name;
  std::vector<int16_t> samples;
  int16_t threshold;
  size_t keptFrom, keptTo;  // in bytes of the original file
};

TEST(AudioTrimSilence, KeepsTheLoudPartWithHalfASecondEachSide) {
  // Half a second at 8 kHz is 8000 bytes. In the first case the first loud sample, 16000, lies at
  // byte 32000, so the start is 24000; the last, 23999, lies at 47998, so the end is 55998.
  // Margins stop at the file's limits: speech from byte 3200 keeps the start at 0. The limit is
  // uneven by one: at 1500, quiet runs from -1501 to 1500.
  const TrimCase cases[] = {
      // The end is half a second after the start of the last loud sample.
      {"speech from 2.0 s to 3.0 s", Speech(40000, 16000, 24000), 1500, 24000, 55998},
      {"speech from 0.2 s keeps the start", Speech(40000, 1600, 24000), 1500, 0, 55998},
      {"speech up to the end keeps the end", Speech(40000, 16000, 40000), 1500, 24000, 80000},
      {"1501 is loud", Speech(20000, 10000, 10001, 1501), 1500, 12000, 28000},
      {"-1502 is loud", Speech(20000, 10000, 10001, -1502), 1500, 12000, 28000},
      {"1500 is quiet", Speech(20000, 10000, 10001, 1500), 1500, 0, 0},
      {"-1501 is quiet", Speech(20000, 10000, 10001, -1501), 1500, 0, 0},
      {"threshold 0: only 0 and -1 are quiet", Speech(20000, 10000, 10001, 1), 0, 12000, 28000},
      {"no loud sample empties the file", Speech(20000, 0, 0), 1500, 0, 0},
      {"threshold -1 is the default of 1500", Speech(20000, 10000, 10001, 1501), -1, 12000, 28000},
  };
  TempFolder folder;
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder.File("rec.pcm");
    std::string original = Pcm16Bytes(c.samples);
    // Trimming rewrites the file in place, so each case must put its own recording back first.
    WriteFileBytes(path, original);
    // The result is 1 even when no loud sample is found and the file is emptied.
    ASSERT_EQ(1, AudioTrimSilence(path.c_str(), 0x0108, c.threshold));
    std::string kept = ReadFileBytes(path);
    EXPECT_EQ(c.keptTo - c.keptFrom, kept.size());
    // Comparing inside EXPECT_TRUE keeps tens of thousands of binary bytes out of a failure
    // message; the size check above reports the numbers.
    EXPECT_TRUE(original.substr(c.keptFrom, c.keptTo - c.keptFrom) == kept);
  }
}

TEST(AudioTrimSilence, AHalfSampleAtTheEndIsNeverRead) {
  // Read as a sample with the byte before it, the odd last byte would be 0x7F00: loud.
  std::string original = Pcm16Bytes(Speech(20000, 10000, 10001)) + "\x7F";
  TempFolder folder;
  std::string path = folder.File("rec.pcm");
  WriteFileBytes(path, original);
  ASSERT_EQ(1, AudioTrimSilence(path.c_str(), 0x0108, 1500));
  // The only loud sample is at byte 20000, so 12000 to 28000 stays. Had the odd byte counted as
  // loud, the kept part would have run on towards the end of the file.
  EXPECT_TRUE(original.substr(12000, 16000) == ReadFileBytes(path));
}

TEST(AudioTrimSilence, MarginCountsBytesOfTheEncoding) {
  // A-law at 8 kHz: half a second is 4000 bytes; 0xD5 is silence, 0xAA loud.
  std::string file(20000, '\xD5');
  file[10000] = '\xAA';
  // The length becomes 20001, which is still a whole number of samples because an A-law code is
  // one byte.
  file.push_back('\xD5');
  TempFolder folder;
  WriteFileBytes(folder.File("rec.alaw"), file);
  ASSERT_EQ(1, AudioTrimSilence(folder.File("rec.alaw").c_str(), 0x0208, 1500));
  // The loud code is at byte 10000, and 4000 bytes either side give 6000 to 14000.
  EXPECT_TRUE(file.substr(6000, 8000) == ReadFileBytes(folder.File("rec.alaw")));
}

TEST(AudioTrimSilence, WavFileKeepsItsHeaderWithNewLengths) {
  TempFolder folder;
  std::string path = folder.File("prompt.wav");
  std::string samples = Pcm16Bytes(Speech(40000, 16000, 24000));
  WriteFileBytes(path, WavFile(1, 1, 8000, 16, samples));
  ASSERT_EQ(1, AudioTrimSilence(path.c_str(), 0x0108, 1500));
  // Offsets count from the first sample, not from the start of the file. Rebuilding the WAV around
  // the 31998 kept bytes checks both length fields: 31998 in the data chunk and 32034 in the RIFF
  // header.
  std::string kept = samples.substr(24000, 31998);
  EXPECT_TRUE(WavFile(1, 1, 8000, 16, kept) == ReadFileBytes(path));
}

TEST(AudioTrimSilence, RefusesBadArgumentsAndLeavesTheFile) {
  TempFolder folder;
  std::string path = folder.File("rec.pcm");
  std::string original = Pcm16Bytes(Speech(20000, 10000, 10100));
  WriteFileBytes(path, original);
  // -1 asks for the default threshold, so -2 is the first value refused.
  EXPECT_EQ(0, AudioTrimSilence(path.c_str(), 0x0108, -2));
  EXPECT_EQ(0, AudioTrimSilence(path.c_str(), 0x0708, 1500));
  EXPECT_EQ(0, AudioTrimSilence(path.c_str(), 0x0608, 1500));
  EXPECT_EQ(0, AudioTrimSilence(nullptr, 0x0108, 1500));
  EXPECT_EQ(0, AudioTrimSilence(folder.File("missing.pcm").c_str(), 0x0108, 1500));
  // One comparison after all the refused calls shows that none of them changed the recording.
  EXPECT_EQ(original, ReadFileBytes(path));
  WriteFileBytes(folder.File("empty.pcm"), "");
  // An empty file is not an error: there is nothing to trim, and it stays empty.
  EXPECT_EQ(1, AudioTrimSilence(folder.File("empty.pcm").c_str(), 0x0108, 1500));
  EXPECT_EQ("", ReadFileBytes(folder.File("empty.pcm")));
}

TEST(AudioSilenceThreshold, DefaultsTo1500WithoutAProfileValue) { EXPECT_EQ(1500, AudioSilenceThreshold()); }

// The threshold is read once per process, so each profile value is tried in a child.
TEST(AudioSilenceThresholdDeathTest, ComesFromTheProfileWithinLimits) {
  // The threadsafe style runs the test program afresh for each child. A plain fork would inherit a
  // threshold the parent had already read, and the profile value would have no effect.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Values below 1 and text that is no number give 1500, and values above 32767 are cut to 32767.
  // 1 is the smallest value taken as it stands.
  struct {
    const char* line;  // null: no profile file
    int expected;
  } cases[] = {{nullptr, 1500},   {"silence_clip_value=2500", 2500}, {"silence_clip_value=0", 1500},
               {"silence_clip_value=-7", 1500}, {"silence_clip_value=40000", 32767}, {"silence_clip_value=abc", 1500},
               {"silence_clip_value=1", 1}};
  for (const auto& c : cases) {
    // The child sets up its folder and profile before the first threshold read, since a later
    // change would come too late. It exits with 0 only if the threshold matches and the key is in
    // the profile, even where no profile was written beforehand.
    EXPECT_EXIT(
        {
          int code = 1;
          {
            // exit() skips destructors: the folder must be gone before it.
            TempFolder folder;
            setenv("ORVA_COMMON_APPDATA", folder.path().c_str(), 1);
            ProfileResetForTest();
            std::string profile = ProfileGetFileName();
            if (c.line) WriteFileBytes(profile, std::string("[main]\r\n") + c.line + "\r\n");
            int threshold = AudioSilenceThreshold();
            // The key stands in the profile afterwards.
            bool written = ReadFileBytes(profile).find("silence_clip_value") != std::string::npos;
            code = threshold == c.expected && written ? 0 : 1;
          }
          exit(code);
        },
        testing::ExitedWithCode(0), "")
        << (c.line ? c.line : "no profile");
  }
}

TEST(AudioWriteSilence, WritesWholeBlocksOfTheSilenceValue) {
  // Lengths round up to blocks of 1024 bytes. At 0x0108, 64 ms is exactly 1024 bytes, while 65 ms
  // is 1040 and takes two blocks. Zero or negative time and a rate of 0 succeed with an empty
  // file.
  struct {
    AudioFormat format;
    int32_t ms;
    int expectedResult;
    size_t bytes;
    char value;
  } cases[] = {
      {0x0108, 1000, 1, 16384, '\0'}, {0x0208, 1000, 1, 8192, '\xD5'}, {0x0308, 1000, 1, 8192, '\xFF'},
      {0x0408, 1000, 1, 8192, '\xAB'}, {0x0508, 1000, 1, 32768, '\0'}, {0x0110, 1, 1, 1024, '\0'},
      {0x0108, 64, 1, 1024, '\0'},    {0x0108, 65, 1, 2048, '\0'},    {0x0108, 0, 1, 0, '\0'},
      {0x0108, -5, 1, 0, '\0'},       {0x0100, 1000, 1, 0, '\0'},     {0x0608, 1000, 0, 0, '\0'},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.ms << " ms");
    std::string path = folder.File("silence.raw");
    // The old text shows that success replaces the content, even with nothing, and that a refusal
    // does not touch it.
    WriteFileBytes(path, "old content");
    EXPECT_EQ(c.expectedResult, AudioWriteSilence(path.c_str(), c.format, c.ms));
    // A refused format leaves the file as it was.
    EXPECT_TRUE((c.expectedResult ? std::string(c.bytes, c.value) : "old content") == ReadFileBytes(path));
  }
}

TEST(AudioSilenceTail, CountsQuietMillisecondsAtTheEnd) {
  std::vector<int16_t> quiet(80, 0);
  std::vector<int16_t> loudThenQuiet(80, 0);
  loudThenQuiet[20] = 2000;  // 59 quiet samples follow
  // 80 samples at 8 kHz last 10 ms, so 300 becomes 310. After a loud sample the carried time is
  // dropped and the 59 quiet samples give 7 ms, rounded down. A sample equal to the threshold is
  // quiet. Unusable arguments return the carried time unchanged.
  struct {
    const char* name;
    int32_t carried;
    const std::vector<int16_t>* samples;
    int32_t count, threshold;
    AudioFormat format;
    int32_t expected;
  } cases[] = {
      {"quiet buffer adds to the carried time", 300, &quiet, 80, 1500, 0x0108, 310},
      {"a loud sample restarts the count", 300, &loudThenQuiet, 80, 1500, 0x0108, 7},
      {"a higher threshold hears nothing loud", 300, &loudThenQuiet, 80, 2000, 0x0108, 310},
      {"-1 takes the default threshold", 300, &loudThenQuiet, 80, -1, 0x0108, 7},
      {"threshold below -1", 300, &quiet, 80, -2, 0x0108, 300},
      {"count 0", 300, &quiet, 0, 1500, 0x0108, 300},
      {"no reader", 300, &quiet, 80, 1500, 0x0608, 300},
      {"rate 0", 300, &quiet, 80, 1500, 0x0100, 300},
      {"null buffer", 300, nullptr, 80, 1500, 0x0108, 300},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, AudioSilenceTail(c.carried, c.samples ? c.samples->data() : nullptr, c.count, c.threshold,
                                           c.format))
        << c.name;
}

TEST(AudioMeanLevel, AveragesMagnitudes) {
  std::vector<int16_t> mixed{-32768, 32767, -2, 1};
  // The magnitudes 32768, 32767, 2 and 1 add up to 65538; a quarter of that is 16384.5, rounded
  // down. The magnitude of -32768 does not fit in int16_t.
  EXPECT_EQ(16384u, AudioMeanLevel(mixed.data(), 4, 0x0108));
  // Twenty seconds at full scale: the sum passes 32 bits.
  std::vector<int16_t> loud(160000, -32768);
  // The sum is 5242880000; kept in 32 bits it would wrap to 947912704 and give a mean of 5924.
  EXPECT_EQ(32768u, AudioMeanLevel(loud.data(), static_cast<int32_t>(loud.size()), 0x0108));
  uint8_t alaw[2] = {0xAA, 0x2A};  // +32256, -32256
  EXPECT_EQ(32256u, AudioMeanLevel(alaw, 2, 0x0208));
  // Unusable input gives 0, the same answer as pure silence, so a caller cannot tell them apart by
  // the result.
  EXPECT_EQ(0u, AudioMeanLevel(nullptr, 4, 0x0108));
  EXPECT_EQ(0u, AudioMeanLevel(mixed.data(), 0, 0x0108));
  EXPECT_EQ(0u, AudioMeanLevel(mixed.data(), 4, 0x0608));
}

}  // namespace
