// Sample-by-sample buffer conversion between encodings, the stereo mix-down, the
// reader and writer lookup and the byte-to-sample count.
#include <gtest/gtest.h>

#include "dialog/framework/audio.h"
#include "dialog/framework/audio/audio_internal.h"
#include "tests/audio/support/audio_bytes.h"

namespace {

// Feeds hand-picked and exhaustive sample blocks through the in-memory converters and compares the
// results with the single-sample G.711 routines or with literal values. A format word carries the
// encoding in its high byte and the rate in kHz in its low byte, so 0x0108 is 16-bit mono at 8
// kHz. Small cases come first, then the bulk coders over long runs, then refusals, lookups and
// byte counts, and last the peak search on coded bytes. The tests share no state; each builds its
// own buffers.
TEST(AudioConvertBuffer, StereoMixesToTheFloorOfTheMeanAndMonoFillsBothChannels) {
  std::vector<int16_t> stereo{3, -4, 32767, 32767, -32768, -32768, 1, 2};
  std::vector<int16_t> mono(4);
  // The count is in frames: eight stereo values make four mono ones. The pair 3, -4 sums to -1 and
  // its floor is -1, where a truncating division would give 0. The pair 32767, 32767 needs a sum
  // wider than 16 bits, or it would wrap.
  ASSERT_EQ(1, AudioConvertBuffer(mono.data(), 0x0108, stereo.data(), 0x0508, 4));
  EXPECT_EQ((std::vector<int16_t>{-1, 32767, -32768, 1}), mono);
  std::vector<int16_t> back(8);
  ASSERT_EQ(1, AudioConvertBuffer(back.data(), 0x0508, mono.data(), 0x0108, 4));
  EXPECT_EQ((std::vector<int16_t>{-1, -1, 32767, 32767, -32768, -32768, 1, 1}), back);
}

TEST(AudioConvertBuffer, ConvertsBetweenByteEncodingsThroughLinear) {
  // mu-law 0x80 is 32124, which A-law codes as 0xAA; reversed A-law of 0 is 0xAB.
  uint8_t mulaw[3] = {0x80, 0xFF, 0x00};
  uint8_t alaw[3] = {};
  // Each code is decoded to linear and coded again: 0xFF is linear 0 and becomes 0xD5, and 0x00 is
  // -32124, the mirror of the first sample.
  ASSERT_EQ(1, AudioConvertBuffer(alaw, 0x0210, mulaw, 0x0310, 3));
  EXPECT_EQ(G711LinearToAlaw(32124), alaw[0]);
  EXPECT_EQ(0xD5, alaw[1]);
  EXPECT_EQ(G711LinearToAlaw(-32124), alaw[2]);
  uint8_t reversed[3] = {};
  ASSERT_EQ(1, AudioConvertBuffer(reversed, 0x0410, alaw, 0x0210, 3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReverseBits8(alaw[i]), reversed[i]);
  // More samples than one internal block.
  std::vector<int16_t> ramp(1500);
  // The subtraction wraps in size_t while i is small, and the cast brings back the negative value.
  // The ramp runs from -30000 to 1499 x 40 - 30000 = 29960, so it stays inside 16 bits.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 40 - 30000);
  std::vector<uint8_t> coded(1500);
  ASSERT_EQ(1, AudioConvertBuffer(coded.data(), 0x0308, ramp.data(), 0x0108, 1500));
  for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(G711LinearToMulaw(ramp[i]), coded[i]) << i;
}

// Reversing eight bits twice gives the byte back, so the encoder reverses after coding and the
// decoder before decoding. Both helpers have the signatures that the table of laws needs.
uint8_t ReversedAlawOf(int16_t sample) { return ReverseBits8(G711LinearToAlaw(sample)); }
int16_t LinearOfReversedAlaw(uint8_t code) { return G711AlawToLinear(ReverseBits8(code)); }

// The bulk coding loops work several samples a step: every count up to two steps and a
// long run, from every start within a step, from a source at an odd address, give what
// the single-sample routines give, and the bytes after the last sample stay as they were.
TEST(AudioTableCoding, EveryCountAndStartGivesTheSingleSampleResults) {
  // Each row ties the format word for AudioConvertBuffer to the encoding number for the direct
  // block calls, and names the single-sample pair that serves as reference.
  struct {
    AudioFormat format;
    int encoding;
    uint8_t (*encode)(int16_t);
    int16_t (*decode)(uint8_t);
  } laws[] = {{0x0208, kAudioEncodingAlaw, G711LinearToAlaw, G711AlawToLinear},
              {0x0308, kAudioEncodingMulaw, G711LinearToMulaw, G711MulawToLinear},
              {0x0408, kAudioEncodingAlawReversed, ReversedAlawOf, LinearOfReversedAlaw}};
  // The longest run is 65536 + 5 samples. From start 7 it ends at index 65548, within the 16 spare
  // elements of the arrays.
  constexpr size_t kRun = 65536;
  constexpr uint8_t kGuard = 0xEE;
  std::vector<int16_t> samples(kRun + 16);  // every 16-bit pattern, then a few again
  // 40503 is odd, so multiplying by it modulo 65536 visits every 16-bit pattern once before it
  // repeats, in a scattered order.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 40503u));
  std::string sampleBytes = "x" + Pcm16Bytes(samples);  // one byte in front: an odd address
  std::vector<uint8_t> codes(kRun + 16);
  // Seven is odd too, so each 256 entries hold every code once; i / 256 shifts the order from one
  // such group to the next.
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  std::vector<size_t> counts;
  for (size_t n = 0; n <= 17; ++n) counts.push_back(n);
  // 65541 is 8 x 8192 + 5, so a long run also ends in a partial step of eight.
  counts.push_back(kRun + 5);
  for (const auto& law : laws) {
    for (size_t start = 0; start < 8; ++start) {
      for (size_t count : counts) {
        SCOPED_TRACE(testing::Message() << "format " << std::hex << law.format << std::dec << ", start " << start
                                        << ", count " << count);
        const int16_t* in = samples.data() + start;
        std::vector<uint8_t> viaBuffer(count + 4, kGuard), viaBlock(count + 4, kGuard);
        // The 1 skips the byte in front and 2 * start skips whole samples, so this source holds
        // the same values as samples from start on.
        ASSERT_EQ(1, AudioConvertBuffer(viaBuffer.data(), law.format, sampleBytes.data() + 1 + 2 * start, 0x0108,
                                        static_cast<int32_t>(count)));
        AudioEncodeSamples(law.encoding, in, viaBlock.data(), count);
        // Mismatches are counted and reported once per run; a check per sample could print tens of
        // thousands of failures.
        size_t wrong = 0;
        for (size_t i = 0; i < count; ++i) {
          wrong += viaBuffer[i] != law.encode(in[i]);
          wrong += viaBlock[i] != law.encode(in[i]);
        }
        for (size_t i = count; i < count + 4; ++i) wrong += viaBuffer[i] != kGuard || viaBlock[i] != kGuard;
        EXPECT_EQ(0u, wrong) << "encoding";

        const uint8_t* coded = codes.data() + start;
        std::string decodedBytes(2 * count + 4, static_cast<char>(kGuard));
        // 0xEE x 0x101 is 0xEEEE, the sample that two guard bytes form. The 4 spare bytes of the
        // byte buffer therefore read back as the same 2 guard samples as here.
        std::vector<int16_t> decoded(count + 2, static_cast<int16_t>(kGuard * 0x101));
        ASSERT_EQ(1, AudioConvertBuffer(decodedBytes.data(), 0x0108, coded, law.format, static_cast<int32_t>(count)));
        AudioDecodeSamples(law.encoding, coded, decoded.data(), count);
        std::vector<int16_t> fromBytes = Pcm16Samples(decodedBytes);
        wrong = 0;
        const int16_t guardSample = static_cast<int16_t>(kGuard * 0x101);
        for (size_t i = 0; i < count; ++i)
          wrong += fromBytes[i] != law.decode(coded[i]) || decoded[i] != law.decode(coded[i]);
        for (size_t i = count; i < count + 2; ++i) wrong += fromBytes[i] != guardSample || decoded[i] != guardSample;
        EXPECT_EQ(0u, wrong) << "decoding";
      }
    }
  }
}

// The table also fixes the order of the checks. Different rates are refused even for count 0,
// while count 0 at equal rates succeeds although the encoding is unknown. A null buffer counts as
// success with nothing done.
TEST(AudioConvertBuffer, RefusalsAndNoOps) {
  int16_t in[2] = {1, 2};
  int16_t out[2] = {7, 7};
  struct {
    const char* name;
    AudioFormat dest, source;
    int32_t count;
    bool nullBuffer;
    int expected;
  } cases[] = {
      {"rates differ", 0x0110, 0x0108, 2, false, 0},
      {"rates differ, count 0", 0x0110, 0x0108, 0, false, 0},
      {"count 0 with an unknown encoding", 0x0708, 0x0108, 0, false, 1},
      {"unknown destination", 0x0708, 0x0108, 2, false, 0},
      {"MP3 is no source", 0x0108, 0x0608, 2, false, 0},
      {"null buffer", 0x0108, 0x0108, 2, true, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, AudioConvertBuffer(c.nullBuffer ? nullptr : out, c.dest, in, c.source, c.count)) << c.name;
    // The first output sample must keep its 7 in the accepted cases too, since none of them has
    // anything to write.
    EXPECT_EQ(7, out[0]) << c.name;
  }
}

// MP3 (0x06) has a writer that takes 2 bytes per sample but no reader, so it can only be a
// destination. Encodings 0 and 7 have neither.
TEST(AudioGetReaderWriter, BytesPerSampleOfEachEncoding) {
  struct {
    AudioFormat format;
    int readerBytes, writerBytes;  // 0: none
  } cases[] = {{0x0108, 2, 2}, {0x0208, 1, 1}, {0x0308, 1, 1}, {0x0408, 1, 1},
               {0x0508, 4, 4}, {0x0608, 0, 2}, {0x0008, 0, 0}, {0x0708, 0, 0}};
  for (const auto& c : cases) {
    int32_t bytes = -1;
    EXPECT_EQ(c.readerBytes != 0, AudioGetReader(c.format, &bytes) != nullptr) << std::hex << c.format;
    if (c.readerBytes) {
      EXPECT_EQ(c.readerBytes, bytes);
    }
    // Reset, so that a size left over from the reader lookup cannot pass for the writer's.
    bytes = -1;
    EXPECT_EQ(c.writerBytes != 0, AudioGetWriter(c.format, &bytes) != nullptr) << std::hex << c.format;
    if (c.writerBytes) {
      EXPECT_EQ(c.writerBytes, bytes);
    }
  }
}

// Left-over bytes are dropped: 11 / 2 is 5 and 11 / 4 is 2, a stereo frame taking 4 bytes. For
// A-law and MP3 the byte count comes back unchanged.
TEST(AudioBytesToSamples, DividesByTheSampleSizeOfLinearEncodings) {
  EXPECT_EQ(5u, AudioBytesToSamples(0x0108, 11));
  EXPECT_EQ(2u, AudioBytesToSamples(0x0508, 11));
  EXPECT_EQ(11u, AudioBytesToSamples(0x0208, 11));
  EXPECT_EQ(11u, AudioBytesToSamples(0x0608, 11));
  // The largest count must be divided as an unsigned number; read as a signed -1 it would not give
  // 0x7FFFFFFF.
  EXPECT_EQ(0x7FFFFFFFu, AudioBytesToSamples(0x0108, 0xFFFFFFFFu));
}

}  // namespace

// The peak of byte-coded samples found from the codes that occur equals the peak of
// the decoded samples: every single code, and mixed blocks of each encoding.
TEST(AudioCodedPeakMagnitude, EqualsThePeakOfTheDecodedSamples) {
  for (int encoding : {kAudioEncodingAlaw, kAudioEncodingMulaw, kAudioEncodingAlawReversed}) {
    SCOPED_TRACE(encoding);
    std::vector<uint8_t> codes;
    for (int c = 0; c < 256; ++c) codes.push_back(static_cast<uint8_t>(c));
    uint32_t x = 7;
    // A linear congruential generator with a fixed seed gives the same bytes on each run. The top
    // byte is taken because the low bits of such a generator repeat after short periods.
    for (int i = 0; i < 5000; ++i) codes.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24));
    std::vector<int16_t> decoded(codes.size());
    // The first 256 codes stand in order, so decoded[c] is the value of code c; the pair loop
    // below uses it as a lookup table.
    AudioDecodeSamples(encoding, codes.data(), decoded.data(), codes.size());
    for (size_t i = 0; i < 256; ++i)
      ASSERT_EQ(AudioPeakMagnitude(&decoded[i], 1), AudioCodedPeakMagnitude(encoding, &codes[i], 1)) << i;
    // A block of 100 is six groups of sixteen and four codes over, so both the grouped and the
    // left-over part take part in the peak.
    for (size_t from = 256; from + 100 <= codes.size(); from += 100)
      ASSERT_EQ(AudioPeakMagnitude(&decoded[from], 100), AudioCodedPeakMagnitude(encoding, &codes[from], 100));
    EXPECT_EQ(0, AudioCodedPeakMagnitude(encoding, codes.data(), 0));
    // Every pair of codes, each as the first of a block of sixteen and as a lone code
    // after it: whichever is louder is the peak.
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        std::vector<uint8_t> block(17, static_cast<uint8_t>(a));
        block[16] = static_cast<uint8_t>(b);
        int16_t pair[2] = {decoded[a], decoded[b]};
        ASSERT_EQ(AudioPeakMagnitude(pair, 2), AudioCodedPeakMagnitude(encoding, block.data(), block.size()))
            << a << " " << b;
      }
    }
  }
  // An encoding that is not byte-coded answers -1 even for no samples, which keeps it apart from
  // the 0 of an empty coded block.
  EXPECT_EQ(-1, AudioCodedPeakMagnitude(kAudioEncodingPcm16, nullptr, 0));
}
