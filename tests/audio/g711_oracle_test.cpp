// G.711 against outside references: every 16-bit sample encoded as the classic routines
// do (a table made once with python's audioop, tests/fixtures/audio), every code decoded
// as sox decodes it, and the published check values.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialog/framework/audio.h"
#include "tests/audio/support/audio_bytes.h"
#include "tests/tools/support/program_runner.h"
#include "tests/support/outside_tool.h"

namespace {

// The table holds 131072 bytes: 65536 A-law codes, then 65536 mu-law codes, each indexed by the
// sample's unsigned bit pattern. Without the environment variable the path is relative, so the
// test must run from the directory that contains `tests`.
std::string ReferenceTable() {
  const char* fixtures = getenv("ORVA_TEST_FIXTURES");
  return ReadFileBytes(std::string(fixtures ? fixtures : "tests/fixtures") + "/audio/g711_encode_reference.bin");
}

// Every sample, in the order of its unsigned pattern.
std::vector<int16_t> AllSamples() {
  std::vector<int16_t> samples(65536);
  // Index 0 to 32767 holds the samples of the same value, and 32768 to 65535 holds -32768 to -1.
  for (int u = 0; u < 65536; ++u) samples[u] = static_cast<int16_t>(static_cast<uint16_t>(u));
  return samples;
}

std::string EncodeAll(AudioFormat format) {
  std::vector<int16_t> samples = AllSamples();
  std::string out(samples.size(), '\0');
  // ASSERT macros cannot be used in a function that returns a value, so a failed conversion is
  // recorded here and the caller goes on with the buffer.
  EXPECT_EQ(1, AudioConvertBuffer(out.data(), format, samples.data(), 0x0108, 65536));
  return out;
}

TEST(G711Encode, AlawMatchesClassicRoutinesForEverySample) {
  std::string reference = ReferenceTable();
  // The size is checked before the loop because the table is indexed without further bounds
  // checks.
  ASSERT_EQ(131072u, reference.size());
  std::string ours = EncodeAll(0x0208);
  for (int u = 0; u < 65536; ++u) {
    // ASSERT stops at the first wrong sample instead of reporting up to 65536 of them.
    ASSERT_EQ(static_cast<uint8_t>(reference[u]), static_cast<uint8_t>(ours[u])) << "sample " << static_cast<int16_t>(u);
    // The single-sample function must agree with the buffer conversion, so a change to one has to
    // be made in the other.
    ASSERT_EQ(static_cast<uint8_t>(ours[u]), G711LinearToAlaw(static_cast<int16_t>(u)));
  }
}

TEST(G711Encode, MulawMatchesClassicRoutinesExceptTheZeroCode) {
  std::string reference = ReferenceTable();
  ASSERT_EQ(131072u, reference.size());
  std::string ours = EncodeAll(0x0308);
  for (int u = 0; u < 65536; ++u) {
    // The mu-law half starts at offset 65536.
    uint8_t expected = static_cast<uint8_t>(reference[65536 + u]);
    if (expected <= 0x01) expected = 0x02;  // codes 0x00 and 0x01 never go on the line
    ASSERT_EQ(expected, static_cast<uint8_t>(ours[u])) << "sample " << static_cast<int16_t>(u);
    ASSERT_EQ(static_cast<uint8_t>(ours[u]), G711LinearToMulaw(static_cast<int16_t>(u)));
  }
}

TEST(G711Encode, ReversedAlawIsTheMirroredAlawCode) {
  std::string reference = ReferenceTable();
  ASSERT_EQ(131072u, reference.size());
  std::string ours = EncodeAll(0x0408);
  for (int u = 0; u < 65536; ++u) {
    uint8_t alaw = static_cast<uint8_t>(reference[u]);
    uint8_t mirrored = 0;
    // Bit 0 moves to bit 7 and so on: 0xD5 (11010101) becomes 0xAB (10101011). The loop does this
    // itself so that the expectation does not rest on ReverseBits8.
    for (int bit = 0; bit < 8; ++bit)
      if (alaw & (1 << bit)) mirrored |= static_cast<uint8_t>(0x80 >> bit);
    ASSERT_EQ(mirrored, static_cast<uint8_t>(ours[u])) << "sample " << static_cast<int16_t>(u);
  }
}

// sox decodes the 256 codes of a raw file of the given encoding to 16-bit samples.
std::vector<int16_t> SoxDecodeAllCodes(const std::string& encoding, bool reverseBits) {
  TempFolder folder;
  std::string codes;
  // Each code stands at the offset of its own value, so decoded sample number c belongs to code c.
  for (int c = 0; c < 256; ++c) codes += static_cast<char>(c);
  WriteFileBytes(folder.File("codes.raw"), codes);
  std::vector<std::string> args{"-t", "raw", "-r", "8000", "-c", "1", "-e", encoding, "-b", "8"};
  // sox applies format options to the file name that follows them, so -X must come before the
  // input file to reverse its bits and not those of the output.
  if (reverseBits) args.push_back("-X");
  args.push_back(folder.File("codes.raw"));
  // These options describe the output; -L matches Pcm16Samples, which takes the low byte first.
  for (const char* a : {"-t", "raw", "-e", "signed-integer", "-b", "16", "-L"}) args.push_back(a);
  args.push_back(folder.File("pcm.raw"));
  ProgramResult r = RunTool("sox", args);
  EXPECT_EQ(0, r.exitCode) << r.err;
  return Pcm16Samples(ReadFileBytes(folder.File("pcm.raw")));
}

struct DecodeCase {
  const char* soxEncoding;
  bool reverseBits;
  AudioFormat format;
  // Null where only the buffer conversion is compared, as for reversed A-law.
  int16_t (*single)(uint8_t);
};

TEST(G711Decode, EveryCodeAsSoxDecodesIt) {
  ORVA_NEED_TOOL("sox");
  const DecodeCase cases[] = {
      {"a-law", false, 0x0208, G711AlawToLinear},
      {"mu-law", false, 0x0308, G711MulawToLinear},
      {"a-law", true, 0x0408, nullptr},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.soxEncoding) + (c.reverseBits ? " reversed" : ""));
    std::vector<int16_t> expected = SoxDecodeAllCodes(c.soxEncoding, c.reverseBits);
    // Stops before the loop indexes the samples if sox failed or wrote too few.
    ASSERT_EQ(256u, expected.size());
    uint8_t codes[256];
    for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
    std::vector<int16_t> ours(256);
    ASSERT_EQ(1, AudioConvertBuffer(ours.data(), 0x0108, codes, c.format, 256));
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(expected[code], ours[code]) << "code " << code;
      if (c.single) {
        EXPECT_EQ(expected[code], c.single(static_cast<uint8_t>(code))) << "code " << code;
      }
    }
  }
}

TEST(G711, PublishedCheckValues) {
  // 0 and -1 get different codes in both laws, since the sign has its own bit.
  struct {
    int16_t sample;
    uint8_t alaw, mulaw;
  } encodes[] = {{0, 0xD5, 0xFF}, {-1, 0x55, 0x7E}, {1000, 0xFA, 0xCE}, {32767, 0xAA, 0x80}, {-32768, 0x2A, 0x02}};
  for (const auto& e : encodes) {
    EXPECT_EQ(e.alaw, G711LinearToAlaw(e.sample)) << e.sample;
    EXPECT_EQ(e.mulaw, G711LinearToMulaw(e.sample)) << e.sample;
  }
  // -1 marks a law that is not checked for this code. It cannot hide a real expectation, because
  // G.711 decoding never yields -1: A-law values are multiples of 8 and mu-law values multiples of
  // 4.
  struct {
    uint8_t code;
    int16_t alaw, mulaw;
  } decodes[] = {{0xD5, 8, -1}, {0x55, -8, -1}, {0xAA, 32256, -1}, {0x80, 5504, 32124},
                 {0xFF, -1, 0}, {0x7F, -1, 0},  {0x00, -1, -32124}};
  for (const auto& d : decodes) {
    if (d.alaw != -1) {
      EXPECT_EQ(d.alaw, G711AlawToLinear(d.code)) << int(d.code);
    }
    if (d.mulaw != -1) {
      EXPECT_EQ(d.mulaw, G711MulawToLinear(d.code)) << int(d.code);
    }
  }
  uint8_t reversed = 0;
  int16_t zero = 0;
  // Sample 0 is 0xD5 in A-law, and its mirror image is 0xAB.
  ASSERT_EQ(1, AudioConvertBuffer(&reversed, 0x0408, &zero, 0x0108, 1));
  EXPECT_EQ(0xAB, reversed);
  EXPECT_EQ(0xAB, ReverseBits8(0xD5));
}

}  // namespace
