// Reading WAV headers: which files are accepted, with which format code, and where the
// samples lie, including headers that claim more than the file holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dialog/framework/audio.h"
#include "dialog/framework/audio/audio_internal.h"
#include "tests/audio/support/audio_bytes.h"
#include "tests/tools/support/program_runner.h"

namespace {

// Builds small WAV files in memory, writes them to a temporary folder and checks what the header
// readers, the converter and the silence trimmer make of them. The first test runs WavReadHeader
// and WavParseFile over one table, so both must accept or refuse the same files. The rate test
// carries the result on into a conversion, and the last two tests use paths that lead to no
// regular file. A refusal shows as a return value of 0 throughout. Within a loop the input name is
// reused, so a case overwrites the file of the one before.
const std::string kSamples(100, '\x11');
// Mono 16-bit PCM at 8000 Hz. The 12-byte RIFF header and the 24 bytes of this chunk put whatever
// follows at offset 36.
const std::string kPcmFormat = Chunk("fmt ", FormatBody(1, 1, 8000, 16));

struct WavCase {
  const char* name;
  std::string file;
  // The low byte is the rate in kHz (44100 Hz gives 0x2C, which is 44). The high byte tells
  // encoding and channels: 1 for 16-bit mono, 2 for A-law, 3 for mu-law, 5 for 16-bit stereo.
  AudioFormat format;    // 0: refused
  // Counted from the start of the file: 36 + 8 = 44 for a plain file. A LIST chunk of 26 bytes
  // adds 34 and gives 78; a junk chunk of 3 bytes adds 11 and gives 55.
  uint64_t dataOffset;   // when accepted
  // Bytes of sound present in the file, not the size its header claims: 100 even where the header
  // says 0 or 0xFFFFFFF0.
  uint64_t dataLength;
};

TEST(WavReadHeader, AcceptsAndLocatesSamples) {
  // In 32-bit arithmetic a chunk size of 0xFFFFFFFF plus its 8 header bytes wraps to 7, so a
  // search for the data chunk would go on inside the file instead of ending; the huge sizes are
  // here to catch that.
  const WavCase cases[] = {
      {"plain 16-bit mono", WavFile(1, 1, 8000, 16, kSamples), 0x0108, 44, 100},
      {"16-bit stereo at 44100 Hz", WavFile(1, 2, 44100, 16, kSamples), 0x052C, 44, 100},
      {"A-law at 48000 Hz", WavFile(6, 1, 48000, 8, kSamples), 0x0230, 44, 100},
      {"mu-law at 11025 Hz", WavFile(7, 1, 11025, 8, kSamples), 0x030B, 44, 100},
      {"22050 Hz rounds to 22", WavFile(1, 1, 22050, 16, kSamples), 0x0116, 44, 100},
      {"a list chunk before data",
       RiffWave(kPcmFormat + Chunk("LIST", std::string(26, 'x')) + Chunk("data", kSamples)), 0x0108, 78, 100},
      {"odd chunk size skipped without a pad byte",
       RiffWave(kPcmFormat + Chunk("junk", std::string(3, 'x')) + Chunk("data", kSamples)), 0x0108, 55, 100},
      {"format chunk of 18 bytes", RiffWave(Chunk("fmt ", FormatBody(1, 1, 8000, 16, 2)) + Chunk("data", kSamples)),
       0x0108, 46, 100},
      {"a chunk after data is not sound",
       RiffWave(kPcmFormat + Chunk("data", kSamples) + Chunk("LIST", std::string(30, 'x'))), 0x0108, 44, 100},
      {"data size 0 runs to the end", RiffWave(kPcmFormat + Chunk("data", 0, kSamples)), 0x0108, 44, 100},
      {"data size past the end runs to the end", RiffWave(kPcmFormat + Chunk("data", 0xFFFFFFF0u, kSamples)), 0x0108,
       44, 100},
      {"empty data", WavFile(1, 1, 8000, 16, ""), 0x0108, 44, 0},
      {"8-bit PCM", WavFile(1, 1, 8000, 8, kSamples), 0, 0, 0},
      {"stereo A-law", WavFile(6, 2, 8000, 8, kSamples), 0, 0, 0},
      {"32-bit float", WavFile(3, 1, 8000, 32, kSamples), 0, 0, 0},
      {"format chunk not first", RiffWave(Chunk("LIST", "abcd") + kPcmFormat + Chunk("data", kSamples)), 0, 0, 0},
      {"format chunk shorter than 16", RiffWave(Chunk("fmt ", 14, FormatBody(1, 1, 8000, 16)) + Chunk("data", kSamples)),
       0, 0, 0},
      {"no data chunk", RiffWave(kPcmFormat + Chunk("LIST", kSamples)), 0, 0, 0},
      {"huge chunk size before data", RiffWave(kPcmFormat + Chunk("LIST", 0xFFFFFFFFu, "") + Chunk("data", kSamples)),
       0, 0, 0},
      {"huge format chunk size", RiffWave(Chunk("fmt ", 0xFFFFFFF8u, FormatBody(1, 1, 8000, 16)) + Chunk("data", kSamples)),
       0, 0, 0},
      {"data header cut short", RiffWave(kPcmFormat) + "data", 0, 0, 0},
      {"not RIFF", "RIFX" + WavFile(1, 1, 8000, 16, kSamples).substr(4), 0, 0, 0},
      {"not WAVE", WavFile(1, 1, 8000, 16, kSamples).replace(8, 4, "AVI "), 0, 0, 0},
      {"shorter than 36 bytes", WavFile(1, 1, 8000, 16, "").substr(0, 35), 0, 0, 0},
      {"empty file", "", 0, 0, 0},
  };
  TempFolder folder;
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder.File("in.wav");
    WriteFileBytes(path, c.file);
    // No expected offset is negative, so an accepted file whose offset was never stored fails the
    // comparison below.
    int32_t offset = -1;
    EXPECT_EQ(c.format, WavReadHeader(path.c_str(), &offset));
    WavInfo info = {};
    EXPECT_EQ(c.format != 0, WavParseFile(path.c_str(), &info) == 1);
    if (c.format) {
      EXPECT_EQ(static_cast<int32_t>(c.dataOffset), offset);
      EXPECT_EQ(c.dataLength, info.dataLength);
    }
  }
}

// The rate byte is the rate in whole kHz, rounded; a rate above what the byte carries
// is refused rather than wrapped round into a low one (264000 Hz is not 8 kHz).
TEST(WavReadHeader, RateByteIsRoundedKhzAndHigherRatesAreRefused) {
  // The edges of rounding: 499 gives 0 and 500 gives 1, while 255499 gives 255, the most one byte
  // holds. For 0xFFFFFFFF, adding 500 in 32 bits would wrap to 499 and look like rate 0, yet it
  // must be refused.
  struct {
    uint32_t hz;
    AudioFormat format;  // 0: refused
  } cases[] = {{499, 0x0100},  {500, 0x0101},    {8000, 0x0108},   {11025, 0x010B},     {44100, 0x012C},
               {255499, 0x01FF}, {255500, 0},    {256000, 0},      {264000, 0},         {300000, 0},
               {0xFFFFFFFFu, 0}};
  TempFolder folder;
  for (const auto& c : cases) {
    WriteFileBytes(folder.File("r.wav"), WavFile(1, 1, c.hz, 16, "ab"));
    EXPECT_EQ(c.format, WavReadHeader(folder.File("r.wav").c_str(), nullptr)) << c.hz;
    // A rate below 500 Hz still has a readable header, with 0 in the rate byte, but there is no
    // rate to convert from, so 0x0100 must fail here although WavReadHeader returns it.
    EXPECT_EQ(c.format != 0 && c.format != 0x0100, AudioConvertFile(folder.File("o.pcm").c_str(), kAudioFormatPcm8k,
                                                                      folder.File("r.wav").c_str(), 0) == 1)
        << c.hz;
  }
}

TEST(WavReadHeader, MissingFileOrNullPathIsRefused) {
  EXPECT_EQ(0, WavReadHeader(nullptr, nullptr));
  EXPECT_EQ(0, WavReadHeader("/nonexistent/folder/x.wav", nullptr));
}

// A FIFO or a folder named as a sound file is refused at once: opening the FIFO for
// reading would wait for a writer for ever.
TEST(AudioSpecialPaths, FifoAndFolderAreRefusedAtOnce) {
  TempFolder folder;
  const std::string fifo = folder.File("fifo.wav");
  // The mode lets the owner read, so a refusal comes from the kind of file and not from denied
  // access.
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(0, mkdir(folder.File("dir.wav").c_str(), 0700));
  for (const std::string& path : {fifo, folder.File("dir.wav")}) {
    SCOPED_TRACE(path);
    WavInfo info;
    EXPECT_EQ(0, WavParseFile(path.c_str(), &info));
    EXPECT_EQ(0, WavReadHeader(path.c_str(), nullptr));
    EXPECT_EQ(0, AudioTrimSilence(path.c_str(), 0x0108, 1500));
    EXPECT_EQ(0, AudioConvertFile(folder.File("out.wav").c_str(), 0x0208, path.c_str(), 0x0108));
  }
}

}  // namespace
