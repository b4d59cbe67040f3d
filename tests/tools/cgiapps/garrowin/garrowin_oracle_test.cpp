// garrowin on uploads made by sox: every accepted kind of WAV file becomes a trimmed
// 8 kHz prompt of the right length; anything else is refused with exit code 3 and
// leaves an existing prompt as it was.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialog/framework/audio.h"
#include "tests/tools/cgiapps/garrowin/garrowin_support.h"
#include "tests/support/outside_tool.h"

namespace {

// sox arguments for 1 s of silence, 1 s of tone, 1 s of silence.
std::vector<std::string> Upload(const std::vector<std::string>& format, const std::string& path) {
  std::vector<std::string> args{"-n"};
  args.insert(args.end(), format.begin(), format.end());
  for (const std::string& a : {path, std::string("synth"), std::string("1"), std::string("sine"), std::string("440"),
                               std::string("pad"), std::string("1"), std::string("1")})
    args.push_back(a);
  return args;
}

TEST(GarrowinOracle, ConvertsAndTrimsEveryAcceptedUpload) {
  ORVA_NEED_TOOLS("sox", "soxi");
  struct {
    const char* name;
    std::vector<std::string> format;
    const char* dest;
    double bytes;  // 2 s at 8 kHz; the 44.1 kHz tone counts as 44 kHz and comes out longer
  } cases[] = {
      {"8 kHz 16-bit", {"-r", "8000", "-c", "1", "-e", "signed-integer", "-b", "16"}, "prompt.pcm", 32000},
      {"16 kHz 16-bit", {"-r", "16000", "-c", "1", "-e", "signed-integer", "-b", "16"}, "prompt.pcm", 32000},
      {"44.1 kHz stereo", {"-r", "44100", "-c", "2", "-e", "signed-integer", "-b", "16"}, "prompt.pcm", 32036},
      {"48 kHz 16-bit", {"-r", "48000", "-c", "1", "-e", "signed-integer", "-b", "16"}, "prompt.pcm", 32000},
      {"A-law", {"-r", "8000", "-c", "1", "-e", "a-law", "-b", "8"}, "prompt.pcm", 32000},
      {"mu-law", {"-r", "8000", "-c", "1", "-e", "mu-law", "-b", "8"}, "prompt.pcm", 32000},
      {"WAV destination", {"-r", "16000", "-c", "1", "-e", "signed-integer", "-b", "16"}, "prompt.wav", 32000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::string upload = folder.File("upload.wav");
    ProgramResult made = RunTool("sox", Upload(c.format, upload));
    ASSERT_EQ(0, made.exitCode) << made.err;
    std::string dest = folder.File(c.dest);
    ProgramResult r = RunGarrowin({"file=" + upload, "dest=" + dest}, "request body");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("OK", r.out);
    // The tone from 1 s to 2 s with half a second each side.
    std::string prompt = ReadFileBytes(dest);
    size_t header = 0;
    if (std::string(c.dest).ends_with(".wav")) {
      int32_t offset = 0;
      EXPECT_EQ(kAudioFormatPcm8k, WavReadHeader(dest.c_str(), &offset));
      header = 44;
      EXPECT_NEAR(2.0, std::atof(RunTool("soxi", {"-D", dest}).out.c_str()), 0.002);
    }
    ASSERT_GE(prompt.size(), header);
    EXPECT_NEAR(c.bytes, static_cast<double>(prompt.size() - header), 16.0);
  }
}

TEST(GarrowinOracle, RefusesUnreadableUploadsAndKeepsThePrompt) {
  ORVA_NEED_TOOL("sox");
  struct {
    const char* name;
    std::vector<std::string> format;  // empty: the upload is written as text
  } cases[] = {
      {"8-bit PCM", {"-r", "8000", "-c", "1", "-e", "unsigned-integer", "-b", "8"}},
      {"float samples", {"-r", "8000", "-c", "1", "-e", "floating-point", "-b", "32"}},
      {"stereo A-law", {"-r", "8000", "-c", "2", "-e", "a-law", "-b", "8"}},
      {"24-bit PCM", {"-r", "8000", "-c", "1", "-e", "signed-integer", "-b", "24"}},
      {"not a sound file", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::string upload = folder.File("upload.wav");
    if (c.format.empty()) {
      WriteFileBytes(upload, "<html>not a sound file</html>");
    } else {
      ProgramResult made = RunTool("sox", Upload(c.format, upload));
      ASSERT_EQ(0, made.exitCode) << made.err;
    }
    std::string dest = folder.File("prompt.pcm");
    WriteFileBytes(dest, "the previous prompt");
    ProgramResult r = RunGarrowin({"file=" + upload, "dest=" + dest});
    EXPECT_EQ(3, r.exitCode);
    EXPECT_EQ("Konvertierungs- oder Formatfehler\n", r.out);
    EXPECT_EQ("the previous prompt", ReadFileBytes(dest));
  }
  TempFolder folder;
  ProgramResult r = RunGarrowin({"file=" + folder.File("missing.wav"), "dest=" + folder.File("prompt.pcm")});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_FALSE(FileExists(folder.File("prompt.pcm")));
}

}  // namespace
