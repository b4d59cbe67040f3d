// Voice message recording against the test host: a caller model for the wait, and whole
// messages recorded by a fake recorder on a virtual clock (the recording holds as much
// of the caller's tone as the recording time allowed, then silence), with the rows,
// files and mails that follow.
#include "dialog/framework/voice_recording.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/profile.h"
#include "common/strings.h"
#include "platform/clock.h"
#include "tests/dialog/framework/support/test_host.h"
#include "tests/dialog/framework/support/test_mail.h"

namespace {

constexpr int64_t kNow = 1709647629;
constexpr int kSamplesPerMs = 8;
constexpr int16_t kToneLevel = 8000;

// Seconds the wait lets pass before it stops, for a caller who speaks for speakMs and
// then falls silent (speakMs -1: never pauses).
int32_t WaitStopsAfterMs(int32_t startLimit, int32_t endLimit, int32_t maxMessage, int32_t speakMs) {
  RecorderStartLimit = startLimit;
  RecorderEndLimit = endLimit;
  RecorderMaxMessage = maxMessage;
  RecorderWait wait = RecorderWaitBegin();
  if (!RecorderWaitActive(&wait)) return 0;
  for (;;) {
    int32_t now = wait.elapsedMs + kRecorderRoundMs;
    int32_t silence = speakMs < 0 || now <= speakMs ? 0 : now - speakMs;
    if (RecorderWaitRound(&wait, silence)) return wait.elapsedMs;
  }
}

TEST(RecorderWait, SilenceAndLengthEndTheMessage) {
  struct {
    int32_t start, end, max, speakMs, stopsAt;
  } cases[] = {
      {8, 3, 60, 0, 8000},       // a silent caller: the start limit
      {8, 3, 60, 20000, 23000},  // spoke 20 s: 3 s of silence after that
      {8, 3, 60, 5000, 8100},    // fell silent before the start limit passed
      {8, 3, 60, -1, 60000},     // never pauses: the longest message
      {8, 3, 5, 0, 5000},        // the longest message below the start limit
      {0, 3, 60, -1, 0},         // start limit 0: no wait at all
  };
  for (auto& c : cases) {
    EXPECT_EQ(WaitStopsAfterMs(c.start, c.end, c.max, c.speakMs), c.stopsAt)
        << c.start << "/" << c.end << "/" << c.max << " speaking " << c.speakMs;
  }
}

// The fake recorder: toneSamples samples of the caller's tone, then silence, for as
// long as the recording ran on the virtual clock.
struct FakeRecorder {
  std::string folder;
  int toneSamples = 0;
  uint64_t startedAt = 0;
  std::vector<std::string> started;  // virtual paths given to RecordStart
  int stops = 0;
  int waits = 0;
};
FakeRecorder* gRecorder = nullptr;

int32_t SlotRecordStart(DialogContext* ctx, const char* path, int32_t) {
  gRecorder->started.push_back(path);
  gRecorder->startedAt = PlatformTickMs();
  std::string real = gRecorder->folder + (path + strlen("/record/"));
  StrLCopy(ctx->RecordPath, real.c_str(), sizeof ctx->RecordPath);
  __atomic_store_n(&ctx->SilenceMs, 12345, __ATOMIC_RELEASE);  // the recorder must reset it
  return 1;
}
int32_t SlotRecordStop(DialogContext* ctx) {
  ++gRecorder->stops;
  int elapsed = static_cast<int>(PlatformTickMs() - gRecorder->startedAt);
  std::vector<int16_t> samples(static_cast<size_t>(elapsed * kSamplesPerMs), 0);
  int tone = std::min(static_cast<int>(samples.size()), gRecorder->toneSamples);
  for (int i = 0; i < tone; ++i) samples[static_cast<size_t>(i)] = (i & 8) ? kToneLevel : -kToneLevel;
  std::ofstream(ctx->RecordPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  return 1;
}
int32_t SlotWaitPlayed(DialogContext*) {
  ++gRecorder->waits;
  return 1;
}

class VoiceRecording : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/voice_recording_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    for (const char* sub : {"/app", "/rec", "/mail"}) mkdir((dir + sub).c_str(), 0755);
    setenv("ORVA_COMMON_APPDATA", (dir + "/app").c_str(), 1);
    std::ofstream(dir + "/app/orva.zrp") << "[tts]\npcm_record=" << dir << "/rec/\n";
    ProfileResetForTest();
    PlatformUseVirtualClock(kNow, 1000000);
    recorder.folder = dir + "/rec/";
    gRecorder = &recorder;
    TestHostOpen(&host, "INSERT INTO prompts VALUES ('p_thankyou', 'Danke');");
    host.ctx.RecordStart = SlotRecordStart;
    host.ctx.RecordStop = SlotRecordStop;
    host.ctx.WaitPlayed = SlotWaitPlayed;
    box.folder = dir + "/mail";
    TestMailInstall(&host.ctx, &box);
    strcpy(host.ctx.CallerNumber, "0301234");
    // Settings of the mailbox; silence never comes, so the longest message ends it.
    RecorderStartLimit = 8;
    RecorderEndLimit = 3;
    RecorderMaxMessage = 3;
  }
  void TearDown() override {
    TestHostClose(&host);
    PlatformUseRealClock();
    ProfileResetForTest();
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  void Setting(const char* label, const char* value) {
    TestHostRun(&host, ("INSERT INTO config VALUES ('', '" + std::string(label) + "', '" + value + "')").c_str());
  }
  static ContactRecord Contact(const char* userid, const char* phoneInt, const char* email) {
    ContactRecord c = {};
    StrLCopy(c.userid, userid, sizeof c.userid);
    StrLCopy(c.contactid, userid, sizeof c.contactid);
    StrLCopy(c.phone_int, phoneInt, sizeof c.phone_int);
    StrLCopy(c.email, email, sizeof c.email);
    return c;
  }
  void Record(std::vector<ContactRecord> contacts, int32_t key = 0) {
    RecordVoiceMessage(&host.ctx, key, contacts.data(), static_cast<int32_t>(contacts.size()), NotifyVoiceMessage);
  }
  bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  std::string Recording(const char* ext) { return CopyExt(host.ctx.RecordPath, ext); }
  static std::string CopyExt(std::string path, const char* ext) { return path.substr(0, path.rfind('.')) + ext; }
  std::string MailText(size_t i) {
    std::ifstream in(box.files.at(i), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir;
  FakeRecorder recorder;
  TestHost host;
  TestMailbox box;
};

TEST_F(VoiceRecording, TooShortMessagesAreDeleted) {
  // Trimming keeps everything up to the last loud sample and half a second (8000 bytes)
  // after it: 12001 samples of tone give exactly 32000 bytes (2 s), 12000 give 31998.
  struct {
    int toneSamples;
    bool mailAlways;
    bool kept;
    size_t mails;
  } cases[] = {
      {12000, false, false, 0},
      {12000, true, false, 1},
      {12001, false, true, 1},
      {0, false, false, 0},
  };
  for (auto& c : cases) {
    TestHostRun(&host, "DELETE FROM config; DELETE FROM logfile");
    box.files.clear();
    if (c.mailAlways) Setting("boolMailNotifyAlways", "yes");
    Setting("boolNoMP3", "yes");
    recorder.toneSamples = c.toneSamples;
    Record({Contact("u1", "201", "a@firma.de")});
    EXPECT_EQ(Exists(host.ctx.RecordPath), c.kept) << c.toneSamples;
    EXPECT_EQ(Exists(Recording(".wav")), c.kept) << c.toneSamples;
    EXPECT_EQ(TestHostRows(&host, "SELECT record FROM logfile", {"record"}).size(), c.kept ? 1u : 0u);
    ASSERT_EQ(box.files.size(), c.mails) << c.toneSamples;
    if (c.mails) {
      std::string mail = MailText(0);
      EXPECT_EQ(mail.find("ohne Nachricht") != std::string::npos, !c.kept) << c.toneSamples;
      EXPECT_EQ(mail.find("filename=") != std::string::npos, c.kept);
    }
  }
}

TEST_F(VoiceRecording, ThreeContactsShareOneRecordAndTheFirstRowIsUpdated) {
  TestHostRun(&host, "INSERT INTO logfile VALUES ('u1', '0000abcd', '01.03.2024 10:00:00', '0301234', '201', '',"
                     " 'u1', 'Anrufbeantworter', '', '', '')");
  recorder.toneSamples = 2500 * kSamplesPerMs + 1;  // 48000 bytes: 3 s
  Record({Contact("u1", "201", "a@firma.de"), Contact("u2", "202", "b@firma.de"), Contact("u3", "203", "")},
         0xabcd);
  std::string name = std::string(PathGetFileName(host.ctx.RecordPath));
  std::vector<std::string> rows =
      TestHostRows(&host, "SELECT * FROM logfile ORDER BY userid", {"userid", "sortid", "result", "record", "rec_ext"});
  ASSERT_EQ(rows.size(), 3u);
  std::string record = name.substr(0, name.rfind('.'));
  EXPECT_EQ(rows[0], "u1|0000abcd|Anrufbeantworter|" + record + "|mp3");
  EXPECT_EQ(rows[1].substr(rows[1].find("|Anrufbeantworter")), "|Anrufbeantworter|" + record + "|mp3");
  EXPECT_EQ(rows[2].substr(rows[2].find("|Anrufbeantworter")), "|Anrufbeantworter|" + record + "|mp3");
  EXPECT_TRUE(Exists(Recording(".mp3")));
  EXPECT_TRUE(Exists(Recording(".wav")));
  EXPECT_TRUE(Exists(host.ctx.RecordPath));  // the recording itself stays
  ASSERT_EQ(box.files.size(), 2u);
  EXPECT_NE(MailText(0).find("filename=\"" + record + ".mp3\""), std::string::npos);
  EXPECT_NE(MailText(0).find("3 Sekunden"), std::string::npos);
  EXPECT_EQ(recorder.started.size(), 1u);
  EXPECT_EQ(recorder.started[0].substr(0, 18), "/record/0000abcd_2");
  EXPECT_EQ(host.played.front(), "Danke");
}

TEST_F(VoiceRecording, NoMp3GivesTheWaveCopyEverywhere) {
  Setting("boolNoMP3", "yes");
  recorder.toneSamples = 2000 * kSamplesPerMs;
  Record({Contact("u1", "201", "a@firma.de")});
  EXPECT_FALSE(Exists(Recording(".mp3")));
  ASSERT_TRUE(Exists(Recording(".wav")));
  std::vector<std::string> rows = TestHostRows(&host, "SELECT rec_ext FROM logfile", {"rec_ext"});
  EXPECT_EQ(rows, std::vector<std::string>{"wav"});
  ASSERT_EQ(box.files.size(), 1u);
  EXPECT_NE(MailText(0).find(".wav\""), std::string::npos);
}

TEST_F(VoiceRecording, EndedCallRecordsNothing) {
  for (bool mailAlways : {false, true}) {
    TestHostRun(&host, "DELETE FROM config");
    box.files.clear();
    if (mailAlways) Setting("boolMailNotifyAlways", "yes");
    host.ctx.AbortFlag = 1;
    Record({Contact("u1", "201", "a@firma.de")});
    EXPECT_TRUE(recorder.started.empty());
    EXPECT_EQ(box.files.size(), mailAlways ? 1u : 0u);
  }
}

TEST_F(VoiceRecording, StartLimitZeroStopsAtOnce) {
  RecorderStartLimit = 0;
  recorder.toneSamples = 5000 * kSamplesPerMs;
  Record({Contact("u1", "201", "a@firma.de")});
  EXPECT_EQ(recorder.stops, 1);
  EXPECT_FALSE(Exists(host.ctx.RecordPath));
  EXPECT_TRUE(box.files.empty());
}

TEST_F(VoiceRecording, FileNameIsSafeAndKeyedByTheRandomValueWithoutKey) {
  recorder.toneSamples = 0;
  Record({Contact("u1", "+49 (30) 201/7", "")});
  ASSERT_EQ(recorder.started.size(), 1u);
  const std::string& path = recorder.started[0];
  EXPECT_EQ(path.substr(0, 8), "/record/");
  std::string name = path.substr(8);
  EXPECT_LE(name.size(), 63u);
  EXPECT_EQ(name.find_first_of("+/"), std::string::npos) << name;
  EXPECT_NE(name.find("_p49"), std::string::npos) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".pcm");
  // A long internal number is cut so that the name keeps 63 characters, the extension
  // included.
  Record({Contact("u1", std::string(100, '7').c_str(), "")});
  EXPECT_EQ(recorder.started[1].size(), 8u + 63u);
  EXPECT_EQ(recorder.started[1].substr(recorder.started[1].size() - 4), ".pcm");
  EXPECT_EQ(recorder.started[1][recorder.started[1].size() - 13], '_');  // the tick count is whole
}

TEST_F(VoiceRecording, NameOfAnotherRecordingIsNotTaken) {
  // Another dialog's recording (or only its copy) holds the name this one would get.
  const struct {
    const char* present;
    const char* started;
  } kCases[] = {
      {"00000005_201_000f4240.pcm", "/record/00000005_201_000f4240_2.pcm"},
      {"00000005_201_000f4240.wav", "/record/00000005_201_000f4240_2.pcm"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(system(("rm -f '" + dir + "/rec/'*").c_str()), 0);
    std::ofstream(dir + "/rec/" + c.present) << "theirs";
    recorder.started.clear();
    PlatformUseVirtualClock(kNow, 1000000);
    recorder.toneSamples = 16000 * 3;
    Record({Contact("u1", "201", "")}, 5);
    ASSERT_EQ(recorder.started.size(), 1u);
    EXPECT_EQ(recorder.started[0], c.started);
    std::ifstream theirs(dir + "/rec/" + c.present);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
  }
}

}  // namespace
