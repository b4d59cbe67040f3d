// The fax reception dialog on the stand-in host with a virtual clock: which contacts a
// call is for, the end causes that keep or drop a fax, the voice-call announcement and
// recording, and the refusals.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "dialog/framework/module_frame.h"
#include "platform/clock.h"
#include "tests/dialog/module_support/module_test_host.h"

namespace {

constexpr const char* kModule = "lupesta.zrd";

// Contacts: A has fax 0301 and phone 0302; B has phone 0501 only; C has fax 0601;
// D has phone 0701 only; E has fax 0301 too but is not in use.
constexpr const char* kContacts =
    "INSERT INTO contact (userid, contactid, phone_int, phone_fax, email, used) VALUES "
    "('ua', 'A', '0302', '0301', '', 'yes'), ('ub', 'B', '0501', '', '', 'yes'), "
    "('uc', 'C', '', '0601', '', 'yes'), ('ud', 'D', '0701', '', '', 'yes'), "
    "('ue', 'E', '', '0301', '', '');";

class Lupesta : public testing::Test {
 protected:
  void SetUp() override {
    ModuleTestOpen(&t, "[spool]\nfax.in=%DIR%/in/\n", true);
    HostAddLinkedModule(t.host, kModule, GetInfo, StartRequest, Start);
    ModuleTestSql(&t, kContacts);
    for (const char* file : {"fax.pdf", "fax.tif", "fax.png"}) {
      FILE* f = fopen((t.dir + "/" + file).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fputs("fax page", f);
      fclose(f);
    }
  }
  void TearDown() override { ModuleTestClose(&t); }

  // A fax call to called, forwarded from redirecting, whose transfer ends with cause
  // once the host has received for a while.
  HostCall FaxCall(const char* called, const char* redirecting, int32_t cause = 0x3490) {
    HostCall call;
    call.module = kModule;
    call.lineName = "Fax1";
    call.callType = CallTypeFax;
    call.calledNumber = called;
    call.redirectingNumber = redirecting;
    call.callerNumber = "0309";
    call.faxHandle = 5;
    call.endCause = cause;
    call.script.faxFiles[1] = t.dir + "/fax.pdf";
    call.script.faxFiles[2] = t.dir + "/fax.tif";
    call.script.faxFiles[3] = t.dir + "/fax.png";
    // The host's aborter moves the virtual clock too (1 ms a round): an hour keeps it
    // from ending the call before the dialog has reached its wait.
    ModuleTestScript(&call.script, {"abort after 3600000"});
    return call;
  }
  // The call-log rows of received faxes: "userid|phone_local".
  std::vector<std::string> FaxRows() {
    return ModuleTestRows(&t, "SELECT * FROM logfile ORDER BY userid", {"userid", "phone_local"});
  }

  ModuleTestHost t;
};

TEST_F(Lupesta, ContactsMatchTheRedirectingNumberBeforeTheCalledNumber) {
  struct Case {
    const char* called;
    const char* redirecting;
    std::vector<std::string> rows;  // empty: the call is declined
  } cases[] = {
      // Forwarded from a fax number: matched on it (E is not in use).
      {"0999", "0301", {"ua|0301"}},
      // Forwarded from an internal number only: the second lookup finds it.
      {"0999", "0501", {"ub|0501"}},
      // A's internal number: fax numbers are tried first, then internal numbers.
      {"0999", "0302", {"ua|0302"}},
      // The redirecting number matched, so the called number is not tried.
      {"0601", "0501", {"ub|0501"}},
      // Nothing for the redirecting number: the called number by fax number.
      {"0601", "0888", {"uc|0601"}},
      {"0601", "", {"uc|0601"}},
      // The called number is never tried as an internal number.
      {"0701", "", {}},
      {"0999", "0888", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.called) + " / " + c.redirecting);
    ModuleTestSql(&t, "DELETE FROM logfile;");
    ModuleTestLogMark(&t);
    HostDialogResult result = ModuleTestRun(&t, FaxCall(c.called, c.redirecting));
    EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    EXPECT_EQ(FaxRows(), c.rows);
    if (c.rows.empty()) {
      EXPECT_EQ(result.startRequestAnswer, StartRequestNotMine);
      EXPECT_FALSE(result.started);
      EXPECT_EQ(ModuleTestLogLines(&t), std::vector<std::string>{"Fax1: no matching phone or fax number"});
    } else {
      EXPECT_EQ(result.startRequestAnswer, StartRequestTake);
      EXPECT_TRUE(result.started);
    }
  }
}

TEST_F(Lupesta, EveryMatchingContactGetsTheFax) {
  ModuleTestSql(&t, "INSERT INTO contact (userid, contactid, phone_fax, used) VALUES ('uf', 'F', '0601', 'yes');");
  HostDialogResult result = ModuleTestRun(&t, FaxCall("0601", ""));
  EXPECT_TRUE(result.findings.empty());
  EXPECT_EQ(FaxRows(), (std::vector<std::string>{"uc|0601", "uf|0601"}));
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "FaxRxToFiles").size(), 1u);
}

TEST_F(Lupesta, EndCauseDecidesWhetherTheFaxIsStored) {
  struct Case {
    int32_t cause;
    bool stored;
    const char* logLine;  // NULL: none of the module's own
  } cases[] = {
      {0, true, nullptr},
      {0x3410, true, nullptr},
      {0x3458, true, nullptr},
      {0x3490, true, nullptr},
      {0x13490, true, nullptr},  // only the low 16 bits count for a normal end
      {0x349F, true, nullptr},
      {0x3314, true, "Fax1: fax receive warning: early remote hangup, maybe not complete (code 3314)"},
      {0x3315, true, "Fax1: fax receive warning: early remote hangup, maybe not complete (code 3315)"},
      {0x13314, false, "Fax1: fax receive error: 13314"},  // the early ends compare whole values
      {0x3491, false, "Fax1: fax receive error: 3491"},
      {0x3301, false, "Fax1: fax receive error: 3301"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    ModuleTestSql(&t, "DELETE FROM logfile;");
    ModuleTestLogMark(&t);
    HostDialogResult result = ModuleTestRun(&t, FaxCall("0999", "0301", c.cause));
    EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    EXPECT_EQ(FaxRows().size(), c.stored ? 1u : 0u);
    EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "FaxRxToFiles").size(), c.stored ? 1u : 0u);
    std::vector<std::string> lines = ModuleTestLogLines(&t);
    bool found = false;
    for (const std::string& line : lines) {
      if (line.find("fax receive") != std::string::npos) {
        EXPECT_FALSE(found) << line;
        EXPECT_EQ(line, c.logLine ? c.logLine : "");
        found = true;
      }
    }
    EXPECT_EQ(found, c.logLine != nullptr);
  }
}

TEST_F(Lupesta, AliveTimeIsStampedUntilTheCallEnds) {
  HostDialogResult result = ModuleTestRun(&t, FaxCall("0999", "0301"));
  EXPECT_GT(result.aliveTime, kModuleTestNow);

  // The call already over when Start comes: no stamp, but the fax is judged and stored.
  HostCall call = FaxCall("0999", "0301");
  call.script.aborts.clear();
  ModuleTestScript(&call.script, {"abort at DeclareInterface 2"});
  ModuleTestSql(&t, "DELETE FROM logfile;");
  result = ModuleTestRun(&t, call);
  EXPECT_TRUE(result.findings.empty());
  EXPECT_EQ(result.aliveTime, 0);
  EXPECT_EQ(FaxRows(), std::vector<std::string>{"ua|0301"});
}

TEST_F(Lupesta, FaxCallWithoutContactIsRejectedInStart) {
  HostCall call = FaxCall("0999", "0888");
  call.callBack = true;  // Start without StartRequest
  call.script.aborts.clear();
  ModuleTestLogMark(&t);
  HostDialogResult result = ModuleTestRun(&t, call);
  EXPECT_TRUE(result.findings.empty());
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "RejectCall").size(), 1u);
  EXPECT_TRUE(ModuleTestTranscript(&t, result.dialogId, "FaxRxToFiles").empty());
  EXPECT_TRUE(FaxRows().empty());
  EXPECT_EQ(ModuleTestLogLines(&t), std::vector<std::string>{"Fax1: error: no matching phone or fax number"});
}

TEST_F(Lupesta, VoiceCallIsRecordedAndToldThisIsAFaxNumber) {
  HostCall call;
  call.module = kModule;
  call.lineName = "Fax1";
  call.callType = CallTypeVoice;
  call.calledNumber = "0999";  // no contact: StartRequest declines, the host starts it anyway
  call.callerNumber = "030/12\\34:5..6";
  call.callBack = true;
  HostDialogResult result = ModuleTestRun(&t, call);
  // The module leaves the recording running; the host ends it with the call.
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "call ended: the recording stops").size(), 1u);

  char path[128];
  snprintf(path, sizeof path, "RecordStart /record/faxlog_%08x_(030s12b34;5..6).pcm -> %s/record/",
           static_cast<uint32_t>(kModuleTestNow), t.dir.c_str());
  std::vector<std::string> records = ModuleTestTranscript(&t, result.dialogId, "RecordStart");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(0, strlen(path)), path);
  EXPECT_EQ(records[0].find('/', strlen(path)), std::string::npos);

  std::vector<std::string> expected = {"Play '@10000' -> 1"};
  for (int i = 0; i < 10; ++i) {
    expected.push_back("Play 'Dies ist eine Faxnummer.' -> 1");
    expected.push_back("Play '@1000' -> 1");
    expected.push_back(
        "Play 'Falls sie ein Fax versenden m\xF6" "chten, dann starten sie bitte jetzt die \xDC" "bertragung.' -> 1");
    expected.push_back("Play '@10000' -> 1");
    expected.push_back("WaitPlayed");
  }
  std::vector<std::string> output;
  for (const std::string& line : ModuleTestTranscript(&t, result.dialogId)) {
    if (line.rfind("Play ", 0) == 0 || line == "WaitPlayed" || line == "RejectCall" || line == "RecordStop") {
      output.push_back(line);
    }
  }
  EXPECT_EQ(output, expected);
  EXPECT_TRUE(FaxRows().empty());
}

TEST_F(Lupesta, OtherCallTypesOnlyCleanUpAndPause) {
  ModuleTestSql(&t, "INSERT INTO config VALUES ('', 'nextCleanup', '0');");  // the clean-up is due
  HostCall call = FaxCall("0999", "0301");
  call.callType = 2;
  call.script.aborts.clear();
  ModuleTestLogMark(&t);
  uint64_t before = PlatformTickMs();
  HostDialogResult result = ModuleTestRun(&t, call);
  EXPECT_EQ(PlatformTickMs() - before, 2000u);
  EXPECT_TRUE(result.findings.empty());
  EXPECT_TRUE(result.started);
  for (const std::string& line : ModuleTestTranscript(&t, result.dialogId)) {
    EXPECT_EQ(line.find("Record"), std::string::npos) << line;
    EXPECT_EQ(line.find("Play"), std::string::npos) << line;
    EXPECT_EQ(line.find("FaxRx"), std::string::npos) << line;
    EXPECT_EQ(line.find("RejectCall"), std::string::npos) << line;
  }
  EXPECT_EQ(ModuleTestLogLines(&t),
            std::vector<std::string>{"database cleanup: 0 entries updated, 0 files deleted"});
}

TEST(LupestaIdentity, NameAndInformationValue) {
  int32_t info = 0;
  EXPECT_STREQ(GetInfo(nullptr), "TELMORA Faxempfang");
  EXPECT_STREQ(GetInfo(&info), "TELMORA Faxempfang");
  EXPECT_EQ(info, 0x00084252);
}

}  // namespace
