// brenwick with the stand-in speech adapter, which speaks through espeak-ng: a German
// text becomes a prompt of a plausible length that sox reads as loud speech; the adapter
// carries a version record that the version gate accepts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/system.h"
#include "tests/tools/cgiapps/brenwick/brenwick_support.h"
#include "tests/support/outside_tool.h"

namespace {

// sox arguments that read a prompt file: raw 16-bit linear PCM at 8 kHz.
std::vector<std::string> RawPrompt(const std::string& path) {
  return {"-t", "raw", "-r", "8000", "-e", "signed-integer", "-b", "16", "-c", "1", path};
}

TEST(BrenwickOracle, StandInAdapterSpeaksGermanIntoAPrompt) {
  ORVA_NEED_TOOL("espeak-ng");
  ORVA_NEED_TOOL("sox");
  uint32_t productVersion = 0;
  ASSERT_EQ(1, FileGetVersion(ORVA_SPEECH_STANDIN, nullptr, &productVersion));
  EXPECT_GE(productVersion, 0x00030000u);

  BrenwickSite site;
  site.UseAdapter(ORVA_SPEECH_STANDIN);
  struct {
    const char* name;
    std::string text;
    double minSeconds, maxSeconds;
  } cases[] = {
      {"short greeting", "Guten Tag.", 0.5, 3.0},
      {"umlauts in UTF-8", "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen.", 1.0, 6.0},
      {"text that looks like an option", "-w /tmp/elsewhere.wav --stdout", 1.0, 8.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = site.Speak(c.text);
    ASSERT_EQ("OK", r.out);
    double seconds = static_cast<double>(ReadFileBytes(site.Dest()).size()) / 16000.0;
    EXPECT_GT(seconds, c.minSeconds);
    EXPECT_LT(seconds, c.maxSeconds);
    // Speech, not silence: sox's statistics see a loud peak.
    std::vector<std::string> args = RawPrompt(site.Dest());
    args.insert(args.end(), {"-n", "stat"});
    std::string stats = RunTool("sox", args).err;
    size_t at = stats.find("Maximum amplitude:");
    ASSERT_NE(std::string::npos, at) << stats;
    EXPECT_GT(std::atof(stats.c_str() + at + 18), 0.5);
  }
  EXPECT_FALSE(FileExists("/tmp/elsewhere.wav"));
}

}  // namespace
