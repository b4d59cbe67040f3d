// The real answer.zrd loaded by the stand-in host in real time: the demo's call that
// leaves a message (as `make demo` plays it), and an owner who hears a message and
// marks it heard.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "standins/host/host_scenario.h"
#include "tests/dialog/answer/support/answer_host.h"
#include "tests/dialog/module_support/module_test_host.h"

namespace {

// Matches a part of a line, so a test can leave out what varies, such as the file name after
// "RecordStart /record/".
bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

class AnswerE2e : public testing::Test {
 protected:
  void SetUp() override { ModuleTestOpen(&t, kAnswerTestProfile, false, ORVA_MODULE_DIR); }
  void TearDown() override { ModuleTestClose(&t); }
  ModuleTestHost t;
};

TEST_F(AnswerE2e, DemoCallLeavesAMessageThatIsMailed) {
  HostScenario scenario;
  std::string error;
  ASSERT_EQ(HostScenarioLoad(std::string(ORVA_DEMO_DIR) + "/voicemail.scenario", &scenario, &error), 1) << error;
  // The seeds fill the database before the call starts. A seed that fails ends the test here,
  // since the later checks rest on its rows.
  for (const std::string& seed : scenario.seeds) {
    ASSERT_EQ(HostDbRunFile(HostDatabase(t.host), seed.c_str(), &error), 1) << error;
  }
  HostDialogResult result = ModuleTestRun(&t, scenario.call);
  EXPECT_EQ(result.displayName, "TELMORA Voicemail");
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  std::vector<std::string> lines = ModuleTestTranscript(&t, result.dialogId);
  EXPECT_TRUE(HasLine(lines, "Play 'Bitte sprechen Sie nach dem Signalton.' -> 1"));
  EXPECT_TRUE(HasLine(lines, "RecordStart /record/"));
  EXPECT_TRUE(HasLine(lines, "MailSend to anna@example.org"));
  // rfind with position 0 can match at the start of the line and nowhere else, so 0 means that the
  // line begins with "Start returned". HangUp must be the line right before it: the module hangs
  // up and then returns.
  EXPECT_EQ(lines.back().rfind("Start returned", 0), 0u);
  EXPECT_EQ(lines[lines.size() - 2], "HangUp");
  // The row of the call, completed with the copy that was mailed (MP3 when an encoder
  // is installed, else WAV).
  std::vector<std::string> rows = ModuleTestRows(
      &t, "SELECT * FROM [logfile] WHERE [record] <> '' AND [rec_ext] IN ('mp3', 'wav')",
      {"userid", "phone_local", "result"});
  EXPECT_EQ(rows, std::vector<std::string>{"u1|200|Anrufbeantworter"});
  // The query above finds the completed row; this one counts the whole table. One row in total
  // shows that the call's row was updated in place and no second one was added.
  EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM [logfile]", {"sortid"}).size(), 1u);
}

TEST_F(AnswerE2e, OwnerHearsAMessageAndMarksItHeard) {
  // Number 200 is both a contact and a mailbox, so the call from 200 is logged in without a PIN
  // and the waiting message msg1 is announced at once.
  ModuleTestSql(&t,
                "INSERT INTO [contact] ([userid], [contactid], [lastname1], [phone_int], [used]) "
                "VALUES ('u1', 'c200', 'Schmidt', '200', 'yes');"
                "INSERT INTO [answer] VALUES ('200', '4711', '', '', '', '');"
                "INSERT INTO [logfile] VALUES ('u1', '9a000000', '01.03.2024 10:00:00', '0301', '200', '', '',"
                " 'Anrufbeantworter', 'msg1', '', 'wav');"
                "INSERT INTO [prompts] VALUES ('p_ab_youhaveonemsg', 'Sie haben eine Nachricht.');");
  HostCall call;
  call.module = "answer.zrd";
  call.calledNumber = "999";
  call.callerNumber = "200";
  ModuleTestScript(&call.script, {"key 3", "hangup"});
  HostDialogResult result = ModuleTestRun(&t, call);
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  std::vector<std::string> lines = ModuleTestTranscript(&t, result.dialogId);
  EXPECT_TRUE(HasLine(lines, "Play 'Sie haben eine Nachricht.' -> 1"));
  // The row gives the extension wav, yet the name played ends in .pcm. The test lays down no such
  // recording, so the match stops at the closing quote and leaves the outcome of the playback
  // open.
  EXPECT_TRUE(HasLine(lines, "Play 'msg1.pcm'"));
  EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM [logfile] WHERE [record] = 'msg1'", {"played"}),
            std::vector<std::string>{"yes"});
  // The login writes a row of its own, told apart from the message by its result 'AB-Abfrage';
  // phone_local holds the mailbox number.
  EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM [logfile] WHERE [result] = 'AB-Abfrage'", {"phone_local"}),
            std::vector<std::string>{"200"});
}

}  // namespace
