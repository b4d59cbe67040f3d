// Whole-file conversion: resampling, peak normalisation, WAV and raw sources, the
// header of WAV destinations, the capability test and what a failure leaves behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dialog/framework/audio.h"
#include "tests/audio/support/audio_bytes.h"
#include "tests/support/outside_tool.h"
#include "tests/tools/support/program_runner.h"

namespace {

// Converts raw 16-bit samples and gives the raw 16-bit result.
std::vector<int16_t> ConvertPcm(const std::vector<int16_t>& in, AudioFormat from, AudioFormat to) {
  TempFolder folder;
  WriteFileBytes(folder.File("in.pcm"), Pcm16Bytes(in));
  // ASSERT_EQ cannot be used in a function that returns a value, so a failed conversion is
  // recorded here and the caller still compares whatever was read.
  EXPECT_EQ(1, AudioConvertFile(folder.File("out.pcm").c_str(), to, folder.File("in.pcm").c_str(), from));
  return Pcm16Samples(ReadFileBytes(folder.File("out.pcm")));
}

// One conversion with its literal result. Each input contains 28000, so normalisation changes
// nothing and the expected numbers come from resampling alone.
struct ResampleCase {
  const char* name;
  AudioFormat from, to;
  std::vector<int16_t> in, out;
};

TEST(AudioConvertFile, ResamplesByInterpolationAndAveraging) {
  // From 8 to 16 kHz a pair is split into 16 points and each output is the mean of 8 of them. For
  // 0, 1600 the step is 1600 / 16 = 100: points 0 to 700 average 350 and points 800 to 1500
  // average 1150. From 16 to 8 kHz the pairs 0, 800 and 800, 1600 give 8 points each, 0, 100, up
  // to 1500, whose mean is 750.
  const ResampleCase cases[] = {
      {"equal rates drop the last sample", 0x0108, 0x0108, {28000, 1, -2}, {28000, 1}},
      // (8s + 28 step) / 8 and (8s + 92 step) / 8 per pair, step truncated toward zero.
      {"8 to 16 kHz", 0x0108, 0x0110, {0, 1600, 28000}, {350, 1150, 7375, 20575}},
      {"8 to 16 kHz, negative step", 0x0108, 0x0110, {0, -1601, 28000}, {-350, -1150, 4874, 19674}},
      // One output per two pairs: the mean of 16 interpolated points; n / 2 - 1 outputs.
      {"16 to 8 kHz", 0x0110, 0x0108, {0, 800, 1600, 28000}, {750}},
      {"16 to 8 kHz stops at n / 2 - 1", 0x0110, 0x0108, {0, 800, 1600, 28000, 28000}, {750}},
      {"a single sample gives nothing", 0x0108, 0x0110, {28000}, {}},
  };
  for (const ResampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.out, ConvertPcm(c.in, c.from, c.to));
  }
}

TEST(AudioConvertFile, OutputLengthFollowsTheRateRatio) {
  // Doubling the rate gives two outputs for each of the 999 pairs in 1000 samples, hence 1998.
  // From 44 to 8 kHz, 44100 x 8 / 44 is 8018 in whole samples and one fewer comes out, 8017;
  // counting with 44.1 kHz would give a shorter file.
  struct {
    AudioFormat from, to;
    size_t n, expected;
  } cases[] = {  // rate byte 44 counts as 44000 Hz here
      {0x0108, 0x0110, 1000, 1998}, {0x0110, 0x0108, 1001, 499}, {0x0108, 0x010B, 100, 136},
               {0x0130, 0x0108, 4800, 799}, {0x012C, 0x0108, 44100, 8017}};
  for (const auto& c : cases) {
    std::vector<int16_t> in(c.n, 0);
    // One sample above 28000 makes the source loud, so it is neither silent nor scaled.
    in[c.n / 2] = 30000;
    EXPECT_EQ(c.expected, ConvertPcm(in, c.from, c.to).size()) << std::hex << c.from << " to " << c.to;
  }
}

TEST(AudioConvertFile, QuietSourcesAreNormalisedTo28000) {
  // Each sample becomes sample x 28000 / peak when the peak is below 28000: with peak 3, 1 gives
  // 28000 / 3 = 9333. The size of -32768 does not fit 16 bits, so the peak must be held in a wider
  // type, or it would wrap and look quiet. Silence has peak 0 and must not reach the division.
  // Outputs are one shorter because the last sample is dropped.
  struct {
    const char* name;
    std::vector<int16_t> in, out;
  } cases[] = {
      {"peak 14000 doubles", {14000, -7000, 3, 0}, {28000, -14000, 6}},
      {"scaling truncates toward zero", {3, 1, -1, 0}, {28000, 9333, -9333}},
      {"peak 28000 stays", {28000, -5, 0}, {28000, -5}},
      {"louder than 28000 stays", {-30000, 5, 0}, {-30000, 5}},
      {"-32768 counts as 32768", {-32768, 100, 0}, {-32768, 100}},
      {"all zeros stay", {0, 0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.out, ConvertPcm(c.in, 0x0108, 0x0108));
  }
}

TEST(AudioConvertFile, PeakCountsWhereverItLies) {
  // 21 samples: the peak scan takes them eight at a time, then the last five one by one.
  struct {
    size_t at;
    int16_t peak;
  } cases[] = {{0, 14000}, {7, -14000}, {8, 14000}, {13, -14000}, {15, 14000}, {16, -14000}, {19, 14000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    // With a peak of 14000 the filler 100 doubles to 200. If the scan missed the peak, the factor
    // would be 28000 / 100 = 280 and each output would be wrong. Index 20 is not among the cases,
    // since the last sample has no output to check.
    std::vector<int16_t> in(21, 100);
    in[c.at] = c.peak;
    std::vector<int16_t> out(20, 200);
    out[c.at] = static_cast<int16_t>(2 * c.peak);
    EXPECT_EQ(out, ConvertPcm(in, 0x0108, 0x0108));
  }
}

TEST(AudioConvertFile, LongQuietSourcesAreNormalisedAlike) {
  std::vector<int16_t> in(100000);
  // The ramp climbs from -3500 to 3500 again and again; the inner cast makes the subtraction
  // signed. The samples before index 500 must be scaled by the 7000 set below, so the whole peak
  // has to be known before the first sample is written.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(static_cast<int>(i % 7001) - 3500);
  in[500] = 7000;  // peak 7000: every sample x 4
  in[501] = -7000;
  std::vector<int16_t> out = ConvertPcm(in, 0x0108, 0x0108);
  // Every sample but the last comes out, across all block borders.
  ASSERT_EQ(in.size() - 1, out.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(in[i] * 4, out[i]) << i;
  in[500] = 3;  // peak 3500 after the ramp: 28000 / 3500 = 8, and 3 x 8 = 24
  in[501] = -3;
  in[502] = 3333;  // 3333 x 28000 / 3500 = 26664
  out = ConvertPcm(in, 0x0108, 0x0108);
  EXPECT_EQ(24, out[500]);
  EXPECT_EQ(-24, out[501]);
  EXPECT_EQ(26664, out[502]);
}

TEST(AudioConvertFile, OneSecondToAlawWavWritesHeaderAndAllButTheLastSample) {
  TempFolder folder;
  std::vector<int16_t> in(8000);
  // The values run from -20000 to 19000, a quiet source that gets scaled; only the header and the
  // size are checked, so the scaled codes do not matter here.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>((i % 40) * 1000 - 20000);
  WriteFileBytes(folder.File("rec.pcm"), Pcm16Bytes(in));
  ASSERT_EQ(1, AudioConvertFile(folder.File("rec.wav").c_str(), 0x0208, folder.File("rec.pcm").c_str(), 0x0108));
  std::string wav = ReadFileBytes(folder.File("rec.wav"));
  ASSERT_EQ(44u + 7999u, wav.size());
  // The question marks only give the data chunk its length; both sides are cut to the 44 header
  // bytes before they are compared.
  EXPECT_EQ(RiffWave(Chunk("fmt ", FormatBody(6, 1, 8000, 8)) + Chunk("data", std::string(7999, '?'))).substr(0, 44),
            wav.substr(0, 44));
}

// Sources of several blocks into WAV files: the header, then every sample but the last,
// none lost or doubled where the blocks meet (16-bit samples of a loud source are
// copied as they are; A-law ones are decoded).
TEST(AudioConvertFile, LongLoudSourcesIntoWavKeepEverySampleButTheLast) {
  std::vector<int16_t> in(100003);
  // Sample 0 is -30000, above 28000, so the source counts as loud and its samples must come
  // through unscaled.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(static_cast<int>(i * 7919 % 60001) - 30000);
  std::vector<int16_t> alawIn(in.size());
  std::string alaw;
  for (size_t i = 0; i < in.size(); ++i) {
    alaw += static_cast<char>(G711LinearToAlaw(in[i]));
    // Coding loses precision, so the A-law case expects the decoded codes and not the original
    // samples.
    alawIn[i] = G711AlawToLinear(static_cast<uint8_t>(alaw.back()));
  }
  // The extra chunk has an odd length of 5, and RIFF puts a pad byte after such a chunk. A reader
  // that forgot it would look for the data chunk one byte too early.
  struct {
    const char* name;
    std::string source;  // file name: ".wav" is read by its header
    std::string sourceBytes;
    AudioFormat sourceFormat;
    // A reference, so the rows share the long vectors above; those must outlive the table.
    const std::vector<int16_t>& samples;
  } cases[] = {
      {"raw 16-bit", "up.pcm", Pcm16Bytes(in), 0x0108, in},
      {"16-bit WAV", "up.wav", WavFile(1, 1, 8000, 16, Pcm16Bytes(in)), 0, in},
      {"16-bit WAV with a chunk before its data", "up.wav",
       RiffWave(Chunk("fmt ", FormatBody(1, 1, 8000, 16)) + Chunk("fact", std::string(5, 'f')) +
                Chunk("data", Pcm16Bytes(in))),
       0, in},
      {"A-law WAV", "up.wav", WavFile(6, 1, 8000, 8, alaw), 0, alawIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteFileBytes(folder.File(c.source), c.sourceBytes);
    ASSERT_EQ(1, AudioConvertFile(folder.File("out.wav").c_str(), 0x0108, folder.File(c.source).c_str(),
                                  c.sourceFormat));
    std::vector<int16_t> kept(c.samples.begin(), c.samples.end() - 1);
    // Compared inside EXPECT_TRUE, a mismatch does not print two strings of some 200,000 bytes.
    EXPECT_TRUE(WavFile(1, 1, 8000, 16, Pcm16Bytes(kept)) == ReadFileBytes(folder.File("out.wav")));
  }
}

// 16-bit samples that stay as they are go from file to file in the kernel; where it
// copies nothing between the two files (a source on another file system), they go
// through memory, with the same bytes.
TEST(AudioConvertFile, SixteenBitSourcesOnAnotherFileSystemGiveTheSameFile) {
  TempFolder folder;
  struct stat destFs, otherFs;
  ASSERT_EQ(stat(folder.path().c_str(), &destFs), 0);
  // st_dev identifies the file system. With equal numbers both files would lie on the same one and
  // the copy between file systems would not be exercised.
  ORVA_NEED(stat("/dev/shm", &otherFs) == 0 && otherFs.st_dev != destFs.st_dev,
            "no second file system: /dev/shm is missing or holds the temporary folder");
  // mkdtemp replaces the six X in place, so this has to be a writable array, and the name is taken
  // from it only after the call.
  char otherPattern[] = "/dev/shm/orva-audio-XXXXXX";
  ASSERT_NE(mkdtemp(otherPattern), nullptr);
  const std::string other = otherPattern;
  std::vector<int16_t> in(100003);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(static_cast<int>(i * 7919 % 60001) - 30000);
  std::vector<int16_t> kept(in.begin(), in.end() - 1);
  struct {
    const char* name;
    std::string source, sourceBytes, dest, expected;
    AudioFormat sourceFormat;
  } cases[] = {
      {"raw into WAV", "up.pcm", Pcm16Bytes(in), "out.wav", WavFile(1, 1, 8000, 16, Pcm16Bytes(kept)), 0x0108},
      {"WAV into WAV", "up.wav", WavFile(1, 1, 8000, 16, Pcm16Bytes(in)), "out.wav",
       WavFile(1, 1, 8000, 16, Pcm16Bytes(kept)), 0},
      {"WAV into raw", "up.wav", WavFile(1, 1, 8000, 16, Pcm16Bytes(in)), "out.pcm", Pcm16Bytes(kept), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = other + "/" + c.source;
    WriteFileBytes(source, c.sourceBytes);
    // EXPECT and not ASSERT: a failure must not leave the test before the files in the second
    // folder are removed.
    EXPECT_EQ(1, AudioConvertFile(folder.File(c.dest).c_str(), 0x0108, source.c_str(), c.sourceFormat));
    EXPECT_TRUE(c.expected == ReadFileBytes(folder.File(c.dest)));
    unlink(source.c_str());
    // The first two cases write the same name, so a leftover file could make the second pass
    // without being written.
    unlink(folder.File(c.dest).c_str());
  }
  // rmdir removes only an empty folder, which is why each source is unlinked inside the loop.
  rmdir(other.c_str());
}

// A quiet byte-coded source of several blocks: every sample scaled by the peak of all.
TEST(AudioConvertFile, LongQuietCodedSourcesAreNormalisedAlike) {
  for (uint16_t tag : {6, 7}) {  // A-law, mu-law
    SCOPED_TRACE(tag);
    std::string codes;
    std::vector<int16_t> decoded;
    for (size_t i = 0; i < 100003; ++i) {
      // The values lie between -6000 and 6000, quiet enough to be scaled after coding as well.
      int16_t linear = static_cast<int16_t>(static_cast<int>(i * 7919 % 12001) - 6000);
      codes += static_cast<char>(tag == 6 ? G711LinearToAlaw(linear) : G711LinearToMulaw(linear));
      decoded.push_back(tag == 6 ? G711AlawToLinear(static_cast<uint8_t>(codes.back()))
                                 : G711MulawToLinear(static_cast<uint8_t>(codes.back())));
    }
    int peak = 0;
    // The peak comes from the decoded values, because coding rounds: A-law gives 6000 back as
    // 6016. Scaling by the peak of the linear input would miss the expected samples.
    for (int16_t v : decoded) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The formula below holds only for a quiet source; from 28000 on the samples would stay as
    // they are.
    ASSERT_LT(peak, 28000);
    TempFolder folder;
    WriteFileBytes(folder.File("up.wav"), WavFile(tag, 1, 8000, 8, codes));
    ASSERT_EQ(1, AudioConvertFile(folder.File("out.pcm").c_str(), 0x0108, folder.File("up.wav").c_str(), 0));
    std::vector<int16_t> out = Pcm16Samples(ReadFileBytes(folder.File("out.pcm")));
    ASSERT_EQ(decoded.size() - 1, out.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(decoded[i] * 28000 / peak, out[i]) << i;
  }
}

TEST(AudioConvertFile, WavHeaderDescribesEachDestinationEncoding) {
  // The header's rate is the low byte times 1000, so 0x0B gives 11000 Hz and not 11025. Bytes per
  // second are the rate times the alignment, 8000 x 4 = 32000 for stereo. Reversed A-law is
  // written with tag 0.
  struct {
    AudioFormat format;
    uint16_t tag, channels;
    uint32_t hz, bytesPerSecond;
    uint16_t align, bits;
    size_t bytesPerSample;
  } cases[] = {
      {0x0108, 1, 1, 8000, 16000, 2, 16, 2},  {0x0508, 1, 2, 8000, 32000, 4, 16, 4},
      {0x0308, 7, 1, 8000, 8000, 1, 8, 1},    {0x0408, 0, 1, 8000, 8000, 1, 8, 1},
      {0x020B, 6, 1, 11000, 11000, 1, 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TempFolder folder;
    WriteFileBytes(folder.File("in.pcm"), Pcm16Bytes(std::vector<int16_t>(101, 0)));
    // The source has 101 samples at 8 kHz. At 8 kHz that leaves 100, and at 11 kHz 101 x 11 / 8 is
    // 138 in whole samples, less one, 137.
    size_t n = 101u * (c.format & 0xFF) / 8 - 1;
    // The upper-case ending must be taken for a WAV name as well, or the output would have no
    // header.
    ASSERT_EQ(1, AudioConvertFile(folder.File("out.WAV").c_str(), c.format, folder.File("in.pcm").c_str(), 0x0108));
    // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36, plus the data.
    std::string expected = "RIFF" + Le32(static_cast<uint32_t>(36 + n * c.bytesPerSample)) + "WAVEfmt " + Le32(16) +
                           Le16(c.tag) + Le16(c.channels) + Le32(c.hz) + Le32(c.bytesPerSecond) + Le16(c.align) +
                           Le16(c.bits) + "data" + Le32(static_cast<uint32_t>(n * c.bytesPerSample));
    std::string out = ReadFileBytes(folder.File("out.WAV"));
    EXPECT_EQ(expected, out.substr(0, 44));
    // 137 A-law samples make a data chunk of odd length, and the file still ends right after it,
    // with no pad byte.
    EXPECT_EQ(44 + n * c.bytesPerSample, out.size());
  }
}

TEST(AudioConvertFile, ReadsWavSourcesByNameOrByFormatZero) {
  TempFolder folder;
  std::vector<int16_t> samples{28000, -28000, 100, 200};
  // The chunk after the data must not be read as samples, so the reader has to stop at the length
  // the data chunk states.
  std::string wav = WavFile(1, 1, 8000, 16, Pcm16Bytes(samples)) + Chunk("LIST", "trailing");
  // A WAV name wins over the format passed in: the first row says A-law, yet the header's 16-bit
  // format is used. Format 0 has the header read even when the name is not a WAV name.
  struct {
    const char* sourceName;
    AudioFormat sourceFormat;
  } cases[] = {{"upload.WAV", 0x0208}, {"upload.wav", 0}, {"upload.bin", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sourceName);
    WriteFileBytes(folder.File(c.sourceName), wav);
    ASSERT_EQ(1, AudioConvertFile(folder.File("out.pcm").c_str(), 0x0108, folder.File(c.sourceName).c_str(),
                                  c.sourceFormat));
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.end() - 1),
              Pcm16Samples(ReadFileBytes(folder.File("out.pcm"))));
  }
}

TEST(AudioConvertFile, FailuresLeaveAnExistingDestinationAlone) {
  TempFolder folder;
  WriteFileBytes(folder.File("raw.pcm"), Pcm16Bytes({1000, 2000, 3000}));
  // The name alone decides that this is read as a WAV file; the raw format passed with it must not
  // serve as a fallback.
  WriteFileBytes(folder.File("text.wav"), "this is no sound file at all, just some text");
  WriteFileBytes(folder.File("empty.pcm"), "");
  WriteFileBytes(folder.File("odd.pcm"), "x");
  WriteFileBytes(folder.File("nodata.wav"), WavFile(1, 1, 8000, 16, ""));
  // 400 Hz rounds to 0 kHz, a rate that the low byte of a format cannot express and the resampler
  // cannot use.
  WriteFileBytes(folder.File("zerorate.wav"), WavFile(1, 1, 400, 16, Pcm16Bytes({1, 2, 3})));
  struct {
    const char* name;
    const char* source;
    AudioFormat sourceFormat, destFormat;
  } cases[] = {
      {"raw source with format 0", "raw.pcm", 0, 0x0108},
      {"not a WAV file", "text.wav", 0x0108, 0x0108},
      {"empty source", "empty.pcm", 0x0108, 0x0108},
      {"less than one sample", "odd.pcm", 0x0108, 0x0108},
      {"WAV without samples", "nodata.wav", 0, 0x0108},
      {"missing source", "missing.pcm", 0x0108, 0x0108},
      {"source rate 0", "raw.pcm", 0x0100, 0x0108},
      {"WAV rate rounding to 0", "zerorate.wav", 0, 0x0108},
      {"destination rate 0", "raw.pcm", 0x0108, 0x0100},
      {"unknown source encoding", "raw.pcm", 0x0708, 0x0108},
      {"MP3 is no source", "raw.pcm", 0x0608, 0x0108},
      {"unknown destination encoding", "raw.pcm", 0x0108, 0x0008},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so that a case which did damage the file cannot upset the ones
    // after it.
    WriteFileBytes(folder.File("dest.pcm"), "previous prompt");
    EXPECT_EQ(0, AudioConvertFile(folder.File("dest.pcm").c_str(), c.destFormat, folder.File(c.source).c_str(),
                                  c.sourceFormat));
    EXPECT_EQ("previous prompt", ReadFileBytes(folder.File("dest.pcm")));
  }
  // Valid formats and a good source, but the destination's folder does not exist, so the file
  // cannot be created.
  EXPECT_EQ(0, AudioConvertFile(folder.File("no/such/folder.pcm").c_str(), 0x0108, folder.File("raw.pcm").c_str(),
                                0x0108));
}

TEST(AudioConvertFile, ConvertsAFileOntoItself) {
  TempFolder folder;
  std::string path = folder.File("prompt.pcm");
  WriteFileBytes(path, Pcm16Bytes({28000, 10, 20}));
  // Source and destination are one file. Emptying the destination before the source has been read
  // would lose the samples, so the old content must stay readable until the new one is complete.
  ASSERT_EQ(1, AudioConvertFile(path.c_str(), 0x0108, path.c_str(), 0x0108));
  EXPECT_EQ((std::vector<int16_t>{28000, 10}), Pcm16Samples(ReadFileBytes(path)));
}

TEST(AudioConvertFile, NullPathAsksOnlyWhetherTheFormatsAreSupported) {
  TempFolder folder;
  WriteFileBytes(folder.File("in.wav"), WavFile(7, 1, 8000, 8, "abc"));
  // With either path null nothing is converted and the name "x" need not exist. MP3 passes as a
  // destination and fails as a source. Format 0 without a source path fails, since there is no
  // header to take the encoding from.
  struct {
    const char* dest;
    AudioFormat destFormat;
    const char* source;
    AudioFormat sourceFormat;
    int expected;
  } cases[] = {
      {nullptr, 0x0610, "x", 0x0108, 1},      {nullptr, 0x0700, "x", 0x0108, 0},
      {"x", 0x0108, nullptr, 0x0208, 1},      {"x", 0x0108, nullptr, 0, 0},
      {nullptr, 0x0108, nullptr, 0x0508, 1},  {nullptr, 0x0108, nullptr, 0x0608, 0},
      {nullptr, 0x0100, nullptr, 0x0108, 1},  // rates are checked after the capability answer
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, AudioConvertFile(c.dest, c.destFormat, c.source, c.sourceFormat))
        << std::hex << c.destFormat << " from " << c.sourceFormat;
  std::string wav = folder.File("in.wav");
  // Here the source is given with format 0, so the answer depends on its header and the file must
  // be opened: the mu-law file is accepted and the missing one is refused.
  EXPECT_EQ(1, AudioConvertFile(nullptr, 0x0108, wav.c_str(), 0));
  EXPECT_EQ(0, AudioConvertFile(nullptr, 0x0108, folder.File("missing.wav").c_str(), 0));
}

}  // namespace
