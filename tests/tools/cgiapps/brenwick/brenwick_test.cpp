// brenwick with speech adapters made for the tests: the answers for missing and bad
// request values, the binding of the adapter (version gate, missing exports, missing
// or broken library), the calls it gets and the prompt file it leads to.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include "tests/tools/cgiapps/brenwick/brenwick_support.h"

namespace {

const char kNoExport[] = "TTS error: function not found, incompatible adapter";

TEST(Brenwick, RequestValuesAreCheckedInOrder) {
  BrenwickSite site;
  site.UseAdapter(FAKE_TTS_V3);
  const std::string dest = "dest=" + site.Dest();
  struct {
    const char* name;
    std::vector<std::string> request;
    std::string answer;
  } cases[] = {
      {"nothing set", {}, "Parameter 'text' fehlt"},
      {"empty text", {"text=", "ZRP_FILENAME=orva.zrp", dest}, "Parameter 'text' fehlt"},
      {"4096 bytes of text", {"text=" + std::string(4096, 'a'), "ZRP_FILENAME=orva.zrp", dest}, "Text zu lang"},
      {"too long before other values", {"text=" + std::string(5000, 'a')}, "Text zu lang"},
      {"no profile name", {"text=Hallo", dest}, "Parameter 'ZRP_FILENAME' fehlt"},
      {"profile name too long", {"text=Hallo", "ZRP_FILENAME=" + std::string(260, 'p'), dest},
       "Parameter 'ZRP_FILENAME' fehlt"},
      {"no dest", {"text=Hallo", "ZRP_FILENAME=orva.zrp"}, "Parameter 'dest' fehlt"},
      {"dest too long", {"text=Hallo", "ZRP_FILENAME=orva.zrp", "dest=/" + std::string(259, 'd')},
       "Parameter 'dest' fehlt"},
      {"dest climbs out of its folder", {"text=Hallo", "ZRP_FILENAME=orva.zrp", "dest=/tmp/prompts/../x.pcm"},
       "Parameter 'dest' fehlt"},
      {"dest climbs out with backslashes", {"text=Hallo", "ZRP_FILENAME=orva.zrp", "dest=prompts\\..\\x.pcm"},
       "Parameter 'dest' fehlt"},
      {"dest is a step up", {"text=Hallo", "ZRP_FILENAME=orva.zrp", "dest=.."}, "Parameter 'dest' fehlt"},
      {"4095 bytes of text", {"text=" + std::string(4095, 'a'), "ZRP_FILENAME=orva.zrp", dest}, "OK"},
      {"dots inside a name are no step up", {"text=Hallo", "ZRP_FILENAME=orva.zrp", "dest=" + site.File("..a..b.pcm")}, "OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.ForgetJournal();
    ProgramResult r = site.Run(c.request, "request body");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(c.answer, r.out);
    // Request errors come before the adapter is touched.
    if (c.answer != "OK") {
      EXPECT_EQ("", site.Journal());
    }
    EXPECT_EQ(std::vector<std::string>(), site.TempFiles());
  }
}

TEST(Brenwick, AdapterIsBoundOnlyWhenFoundCompleteAndNewEnough) {
  struct {
    const char* name;
    std::string adapter;  // [tts] dll
    std::string answer;
    std::string journal;  // calls the adapter saw
  } cases[] = {
      {"not specified", "", "TTS error: adapter not specified in config file", ""},
      {"version 2.65535 is refused before loading", FAKE_TTS_V2, "TTS error: conflicting product and adapter versions",
       ""},
      {"without TtsAudiotype nothing is called", FAKE_TTS_NOAUDIOTYPE, kNoExport, "loaded\n"},
      {"not a library", "", "TTS error loading adapter", ""},
      {"version 3.0", FAKE_TTS_V3, "OK", "loaded\nTtsInit\nTtsOutput [Hallo]\nTtsAudiotype\nTtsClose\n"},
      {"no version record", FAKE_TTS_NOVERSION, "OK", "loaded\nTtsInit\nTtsOutput [Hallo]\nTtsAudiotype\nTtsClose\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrenwickSite site;
    std::string adapter = c.adapter;
    if (std::string(c.name) == "not a library") {
      adapter = site.File("broken.so");
      WriteFileBytes(adapter, "not an ELF file");
    }
    site.UseAdapter(adapter);
    ProgramResult r = site.Speak("Hallo");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(c.answer, r.out);
    EXPECT_EQ(c.journal, site.Journal());
    EXPECT_EQ(c.answer == "OK", FileExists(site.Dest()));
    EXPECT_EQ(std::vector<std::string>(), site.TempFiles());
  }
}

TEST(Brenwick, MissingAdapterIsNamedWithItsPath) {
  BrenwickSite site;
  // A relative name is taken from the base folder.
  site.UseAdapter("speech\\missing.so", "basedir=" + site.File("") + "\n");
  ProgramResult r = site.Speak("Hallo");
  EXPECT_EQ("TTS error: adapter '" + site.File("speech/missing.so") + "' not found", r.out);
}

TEST(Brenwick, AdapterFailuresAnswerAndStillCloseIt) {
  struct {
    const char* name;
    std::vector<std::string> extra;
    std::string answer;
    std::string journal;
  } cases[] = {
      {"TtsInit refuses: empty answer", {"FAKE_TTS_INIT=0"}, "", "loaded\nTtsInit\nTtsClose\n"},
      {"TtsOutput fails", {"FAKE_TTS_OUTPUT=0"}, "Fehler beim Erzeugen der Sprachausgabe",
       "loaded\nTtsInit\nTtsOutput [Hallo]\nTtsClose\n"},
      {"format the converter does not read", {"FAKE_TTS_FORMAT=0610"}, "Fehler beim Konvertieren der TTS-Ausgabe",
       "loaded\nTtsInit\nTtsOutput [Hallo]\nTtsAudiotype\nTtsClose\n"},
      {"WAV format but no WAV file", {"FAKE_TTS_FORMAT=0"}, "Fehler beim Konvertieren der TTS-Ausgabe",
       "loaded\nTtsInit\nTtsOutput [Hallo]\nTtsAudiotype\nTtsClose\n"},
      {"a rate of 0 kHz", {"FAKE_TTS_FORMAT=0100"}, "Fehler beim Konvertieren der TTS-Ausgabe",
       "loaded\nTtsInit\nTtsOutput [Hallo]\nTtsAudiotype\nTtsClose\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrenwickSite site;
    site.UseAdapter(FAKE_TTS_V3);
    WriteFileBytes(site.Dest(), "the previous prompt");
    ProgramResult r = site.Speak("Hallo", c.extra);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(c.answer, r.out);
    EXPECT_EQ(c.journal, site.Journal());
    EXPECT_EQ("the previous prompt", ReadFileBytes(site.Dest()));
    // The spoken text does not stay behind.
    EXPECT_EQ(std::vector<std::string>(), site.TempFiles());
    EXPECT_EQ("", r.err);
  }
}

// The private folder's name in a shared temporary folder (mode 1777, as /tmp) taken by
// someone else: the speech file goes to the fallback folder, the answer is spoken, and
// nothing is made through a link.
TEST(Brenwick, SquattedPrivateFolderStillSpeaks) {
  struct {
    const char* name;
    std::function<void(const std::string& at, const std::string& elsewhere)> make;
  } squats[] = {
      {"a file", [](const std::string& at, const std::string&) { WriteFileBytes(at, "theirs"); }},
      {"a folder", [](const std::string& at, const std::string&) { ASSERT_EQ(0, mkdir(at.c_str(), 0777)); }},
      {"a link", [](const std::string& at, const std::string& elsewhere) {
         ASSERT_EQ(0, symlink(elsewhere.c_str(), at.c_str()));
       }},
  };
  for (const auto& c : squats) {
    SCOPED_TRACE(c.name);
    BrenwickSite site;
    site.UseAdapter(FAKE_TTS_V3);
    c.make(site.SpeechDir(), site.File("elsewhere"));
    if (geteuid() == 0) {
      ASSERT_EQ(0, lchown(site.SpeechDir().c_str(), 65534, 65534));  // another user's
    }
    ASSERT_EQ(0, chmod(site.TempDir().c_str(), 01777));
    ProgramResult r = site.Speak("Hallo");
    EXPECT_EQ("OK", r.out);
    EXPECT_TRUE(FileExists(site.Dest()));
    EXPECT_FALSE(FileExists(site.File("elsewhere")));
    EXPECT_EQ(std::vector<std::string>(), FolderNames(site.SpeechDir() + "-1"));  // the fallback, left empty
    chmod(site.TempDir().c_str(), 0700);
  }
}

TEST(Brenwick, SpeechFileThatCannotBeRemovedIsReported) {
  BrenwickSite site;
  site.UseAdapter(FAKE_TTS_V3);
  ProgramResult r = site.Speak("Hallo", {"FAKE_TTS_OUTPUT_FOLDER=1"});
  EXPECT_EQ("Fehler beim Konvertieren der TTS-Ausgabe", r.out);
  std::vector<std::string> left = site.TempFiles();
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ("brenwick: cannot remove the speech file " + site.TempDir() + "/" + left[0] + ": Is a directory\n", r.err);
}

TEST(Brenwick, SpeechBecomesATrimmedPromptAt8kHz) {
  struct {
    const char* name;
    std::vector<std::string> extra;
  } cases[] = {
      {"plain samples at 16 kHz", {}},
      {"a WAV file (format 0)", {"FAKE_TTS_WAV=1", "FAKE_TTS_FORMAT=0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrenwickSite site;
    site.UseAdapter(FAKE_TTS_V3);
    ProgramResult r = site.Speak("Hallo", c.extra);
    ASSERT_EQ("OK", r.out);
    // The quiet part at +-500 counts as speech (threshold 200): kept from 0.5 s before
    // it to 0.5 s after the loud part, 1.75 s at 8 kHz.
    EXPECT_NEAR(28000.0, static_cast<double>(ReadFileBytes(site.Dest()).size()), 16.0);
    EXPECT_EQ(std::vector<std::string>(), site.TempFiles());
  }
}

TEST(Brenwick, TextReachesTheAdapterInLatin1) {
  BrenwickSite site;
  site.UseAdapter(FAKE_TTS_V3);
  // "Grüße" in UTF-8, then a euro sign and a character outside the BMP.
  ProgramResult r = site.Speak("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\xF0\x9F\x93\x9E!");
  ASSERT_EQ("OK", r.out);
  EXPECT_EQ("loaded\nTtsInit\nTtsOutput [Gr\xFC\xDF" "e   !]\nTtsAudiotype\nTtsClose\n", site.Journal());
}

// Speech files of runs that were killed are removed by a later run once they are a
// minute old and nobody holds them; nothing else in the folder is touched.
TEST(Brenwick, LaterRunRemovesOldSpeechFilesOfKilledRuns) {
  BrenwickSite site;
  site.UseAdapter(FAKE_TTS_V3);
  ASSERT_EQ(0, mkdir(site.SpeechDir().c_str(), 0700));
  const time_t now = time(nullptr);
  struct {
    const char* name;
    std::string folder;
    int age;  // seconds
    bool stays;
  } cases[] = {
      {"VM_aB3xY9.tmp", site.SpeechDir(), 120, false},  // a killed run's
      {"VM_Qr7Zt0.tmp", site.SpeechDir(), 65, false},
      {"VM_fresh1.tmp", site.SpeechDir(), 0, true},     // a run may still be at work on it
      {"VM_inuse.tmp", site.SpeechDir(), 120, true},    // not a name of ours (five letters)
      {"VM_aB3xY9.wav", site.SpeechDir(), 120, true},
      {"VM_aB3xY9.tmp.bak", site.SpeechDir(), 120, true},
      {"vm_aB3xY9.tmp", site.SpeechDir(), 120, true},
      {"VM_aB-xY9.tmp", site.SpeechDir(), 120, true},
      {"VM_held01.tmp", site.SpeechDir(), 120, true},   // a living run holds it (below)
      {"VM_shrd01.tmp", site.TempDir(), 120, true},     // the shared folder is not ours
  };
  for (const auto& c : cases) {
    const std::string path = c.folder + "/" + c.name;
    WriteFileBytes(path, "speech");
    struct utimbuf times = {now - c.age, now - c.age};
    ASSERT_EQ(0, utime(path.c_str(), &times));
  }
  int held = open((site.SpeechDir() + "/VM_held01.tmp").c_str(), O_RDONLY);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  ASSERT_EQ("OK", site.Speak("Hallo").out);
  close(held);
  std::vector<std::string> left = site.TempFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = c.folder == site.TempDir() ? c.name : "orva-" + std::to_string(getuid()) + "/" + c.name;
    EXPECT_EQ(c.stays, std::find(left.begin(), left.end(), shown) != left.end());
  }
  EXPECT_EQ(8u, left.size());  // nothing of this run stays either
}

}  // namespace
