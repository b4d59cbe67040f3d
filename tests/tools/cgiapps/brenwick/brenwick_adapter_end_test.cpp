// brenwick with speech adapters that never finish (one waits, one computes, one waits
// for a child process of its own): the time-out ends the adapter with a clear answer,
// and a termination signal ends brenwick; either way no speech file and no process of
// the adapter stays behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/tools/cgiapps/brenwick/brenwick_support.h"

namespace {

struct EndlessAdapter {
  const char* name;
  std::string variable;  // FAKE_TTS_...=... making TtsOutput endless
};

// The adapter's own child in the third case is named by a marker unique to the test.
std::vector<EndlessAdapter> EndlessAdapters(const std::string& marker) {
  return {{"waits", "FAKE_TTS_HANG=1"}, {"computes", "FAKE_TTS_SPIN=1"},
          {"waits for a child", "FAKE_TTS_HANG_IN_CHILD=" + marker}};
}

std::string Marker(const BrenwickSite& site) { return "fake-tts-child-" + site.File("x").substr(5); }

// Waits up to 20 s for the adapter to have been asked to speak.
bool AdapterIsSpeaking(const BrenwickSite& site) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (site.Journal().find("TtsOutput") == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(BrenwickAdapterEnd, EndlessAdapterEndsAtTheTimeOut) {
  BrenwickSite site;
  const std::string marker = Marker(site);
  site.UseAdapter(FAKE_TTS_V3, "", "timeout=1\n");
  for (const EndlessAdapter& adapter : EndlessAdapters(marker)) {
    SCOPED_TRACE(adapter.name);
    site.ForgetJournal();
    WriteFileBytes(site.Dest(), "the previous prompt");
    ProgramResult r = site.Speak("Hallo", {adapter.variable});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("Fehler beim Erzeugen der Sprachausgabe: Timeout \xFC" "berschritten", r.out);
    EXPECT_EQ("the previous prompt", ReadFileBytes(site.Dest()));
    EXPECT_EQ(std::vector<std::string>(), FolderNames(site.TempDir()));
    EXPECT_EQ(0, ProcessesNaming(marker));
  }
}

TEST(BrenwickAdapterEnd, TerminatedBrenwickLeavesNoSpeechFile) {
  BrenwickSite site;
  const std::string marker = Marker(site);
  site.UseAdapter(FAKE_TTS_V3);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const EndlessAdapter& adapter : EndlessAdapters(marker)) {
      SCOPED_TRACE(std::string(adapter.name) + ", signal " + std::to_string(signal));
      site.ForgetJournal();
      StartedProgram brenwick = site.Start("Hallo", {adapter.variable});
      ASSERT_TRUE(AdapterIsSpeaking(site));
      EXPECT_EQ(1u, FolderNames(site.TempDir()).size());  // the speech file, while it speaks
      kill(brenwick.pid, signal);
      ProgramResult r = FinishProgram(&brenwick);
      EXPECT_EQ(-1, r.exitCode);  // ended by the signal, without an answer
      EXPECT_EQ("", r.out);
      EXPECT_EQ(std::vector<std::string>(), FolderNames(site.TempDir()));
      EXPECT_EQ(0, ProcessesNaming(marker));
      for (int left : ProcessIdsNaming(marker)) kill(left, SIGKILL);  // a failed run's
    }
  }
}

TEST(BrenwickAdapterEnd, AdapterWithinTheTimeOutSpeaks) {
  BrenwickSite site;
  site.UseAdapter(FAKE_TTS_V3, "", "timeout=1\n");
  ProgramResult r = site.Speak("Hallo");
  EXPECT_EQ("OK", r.out);
  EXPECT_EQ("loaded\nTtsInit\nTtsOutput [Hallo]\nTtsAudiotype\nTtsClose\n", site.Journal());
  EXPECT_EQ(std::vector<std::string>(), FolderNames(site.TempDir()));
}

}  // namespace
