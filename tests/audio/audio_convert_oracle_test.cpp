// Conversion checked with sox: our A-law WAV is what soxi and sox read it as, and WAV
// files that sox writes are read by us as sox reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "dialog/framework/audio.h"
#include "tests/audio/support/audio_bytes.h"
#include "tests/tools/support/program_runner.h"
#include "tests/support/outside_tool.h"

namespace {

// Plays the converter against sox in both directions. In the first test the library writes an
// A-law WAV, soxi reports its header and sox decodes its samples; in the second sox synthesises
// WAV files and the library reads them. Both end by comparing samples with a headerless 16-bit
// dump made by sox. This helper asks soxi for one property and returns the printed text with its
// newline, which is why the expected strings end in one.
std::string Soxi(const std::string& option, const std::string& path) {
  ProgramResult r = RunTool("soxi", {option, path});
  EXPECT_EQ(0, r.exitCode) << r.err;
  return r.out;
}

TEST(AudioConvertFileOracle, AlawWavIsReadBySoxAsOurSamples) {
  ORVA_NEED_TOOLS("sox", "soxi");
  TempFolder folder;
  std::vector<int16_t> in(8000);
  // Sample 0 is -28000 and the modulus keeps the rest within 28000 either way, so the peak is
  // exactly the normalising target.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(((i * 7919) % 56001) - 28000);
  WriteFileBytes(folder.File("rec.pcm"), Pcm16Bytes(in));
  std::string wav = folder.File("rec.wav");
  ASSERT_EQ(1, AudioConvertFile(wav.c_str(), 0x0208, folder.File("rec.pcm").c_str(), 0x0108));
  EXPECT_EQ("A-law\n", Soxi("-e", wav));
  EXPECT_EQ("8000\n", Soxi("-r", wav));
  EXPECT_EQ("1\n", Soxi("-c", wav));
  // At equal rates the converter drops the last sample, so 8000 become 7999.
  EXPECT_EQ("7999\n", Soxi("-s", wav));
  ProgramResult r = RunTool("sox", {wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", folder.File("sox.raw")});
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<int16_t> soxSamples = Pcm16Samples(ReadFileBytes(folder.File("sox.raw")));
  // 44 bytes of header: 12 for RIFF and WAVE, 24 for the format chunk, 8 for the head of the data
  // chunk.
  std::string ours = ReadFileBytes(wav).substr(44);
  ASSERT_EQ(ours.size(), soxSamples.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(G711AlawToLinear(static_cast<uint8_t>(ours[i])), soxSamples[i]) << i;
    ASSERT_EQ(G711LinearToAlaw(in[i]), static_cast<uint8_t>(ours[i])) << i;  // peak 28000: no scaling
  }
}

TEST(AudioConvertFileOracle, ReadsWavFilesThatSoxWrites) {
  ORVA_NEED_TOOL("sox");
  // The expected low byte is the rate rounded to whole kHz: 22050 Hz gives 22 (0x16), 11025 Hz
  // gives 11 (0x0B) and 44100 Hz gives 44 (0x2C).
  struct {
    const char* name;
    std::vector<std::string> soxFormat;
    AudioFormat expected;
  } cases[] = {
      {"16-bit 22050 Hz", {"-r", "22050", "-c", "1", "-e", "signed-integer", "-b", "16"}, 0x0116},
      {"16-bit 11025 Hz", {"-r", "11025", "-c", "1", "-e", "signed-integer", "-b", "16"}, 0x010B},
      {"stereo 44100 Hz", {"-r", "44100", "-c", "2", "-e", "signed-integer", "-b", "16"}, 0x052C},
      {"A-law 8000 Hz", {"-r", "8000", "-c", "1", "-e", "a-law", "-b", "8"}, 0x0208},
      {"mu-law 8000 Hz", {"-r", "8000", "-c", "1", "-e", "mu-law", "-b", "8"}, 0x0308},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::string wav = folder.File("in.wav");
    // With -n sox has no input file, so the format options that follow describe the output; the
    // synth effect after the file name makes the tone.
    std::vector<std::string> args{"-n"};
    args.insert(args.end(), c.soxFormat.begin(), c.soxFormat.end());
    for (const std::string& a : {wav, std::string("synth"), std::string("0.1"), std::string("sine"), std::string("440")})
      args.push_back(a);
    ProgramResult r = RunTool("sox", args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(c.expected, WavReadHeader(wav.c_str(), nullptr));
    // Our linear reading of the file equals sox's (before any normalising).
    ASSERT_EQ(1, AudioConvertFile(folder.File("ours.pcm").c_str(), 0x0100 | (c.expected & 0xFF), wav.c_str(), 0));
    // -D turns off dithering, which could otherwise add noise and spoil an exact comparison.
    r = RunTool("sox", {"-D", wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", folder.File("sox.raw")});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<int16_t> ours = Pcm16Samples(ReadFileBytes(folder.File("ours.pcm")));
    std::vector<int16_t> sox = Pcm16Samples(ReadFileBytes(folder.File("sox.raw")));
    if ((c.expected >> 8) == kAudioEncodingPcm16Stereo) {  // one sample per frame: the floor of the mean
      std::vector<int16_t> mixed;
      // The dump interleaves left and right. The shift rounds down where a division would round
      // toward zero: -3 >> 1 is -2.
      for (size_t i = 0; i + 1 < sox.size(); i += 2) mixed.push_back(static_cast<int16_t>((sox[i] + sox[i + 1]) >> 1));
      sox = mixed;
    }
    // The converter drops the last sample, or for stereo the last mixed frame.
    ASSERT_EQ(sox.size() - 1, ours.size());
    int peak = 0;
    for (int16_t s : sox) peak = std::max(peak, std::abs(static_cast<int>(s)));
    for (size_t i = 0; i < ours.size(); ++i) {
      // Multiplying before dividing keeps the precision, and the product stays below 28000 x 28000
      // = 784 million, which fits an int. The test for peak > 0 keeps silence from dividing by
      // zero.
      int expected = peak > 0 && peak < 28000 ? sox[i] * 28000 / peak : sox[i];
      ASSERT_EQ(expected, ours[i]) << i;
    }
  }
}

}  // namespace
