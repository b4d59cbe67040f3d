// The real quindar.zrd loaded by the stand-in host in real time: a client's callback
// request is checked, the source called and the busy target reported back; a source
// the account may not call is never dialled.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/dialog/module_support/module_test_host.h"

namespace {

// Runs on the real clock, so the dialog's pauses take real time. Just two prompts are stored,
// which lets the test see how the dialog goes on when a prompt is missing.
TEST(QuindarE2e, BusyTargetIsReportedToTheSourceAndTheClient) {
  ModuleTestHost t;
  ModuleTestOpen(&t, "", false, ORVA_MODULE_DIR);
  ModuleTestSql(&t,
                "INSERT INTO account (userid, account, dbusername, dbpassword, allow_ext, allow_mobile, "
                "allow_special, allow_abroad) VALUES ('', 'Max Muster', 'max', 'Geheim1', 'yes', '', '', '');"
                "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '00');"
                "INSERT INTO prompts VALUES ('p_connecting', 'Sie werden verbunden'), ('p_busy', 'besetzt');");
  HostCall call;
  call.module = "quindar.zrd";
  call.isRequest = true;
  call.lineName = "Q1";
  JobRequest& r = call.request.fields;
  r.version = 32;
  strcpy(r.sourceId, "0301");
  strcpy(r.targetId, "2001");
  strcpy(r.user, "max");
  strcpy(r.pass, "Geheim1");
  // The source answers, then the connection to the target fails with cause 0x3491, which the
  // dialog reports as busy: status 602, prompt p_busy and the row text below.
  ModuleTestScript(&call.script, {"dial ok", "connect fail 0x3491"});
  // Run without the check for findings, unlike the tests with the linked module. No new log mark
  // is set either, so the log lines below count from ModuleTestOpen.
  HostDialogResult result = ModuleTestRun(&t, call);
  EXPECT_EQ(result.displayName, "TELMORA Quindar");
  EXPECT_EQ(result.status, 602);
  // Progress reaches 2 although the connection to the target fails.
  EXPECT_EQ(result.progress, 2);
  // A missing prompt is logged and the dialog goes on. The transcript below shows that the '@500'
  // that follows a played prompt is dropped with it: nothing is heard for p_callfailed or p_bye.
  EXPECT_EQ(ModuleTestLogLines(&t),
            (std::vector<std::string>{"Q1: connect from 0301 to 2001",
                                      "dialog error: prompt 'p_callfailed' missing in database", "Q1: 2001 busy",
                                      "dialog error: prompt 'p_bye' missing in database"}));
  EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM logfile", {"phone_remote", "phone_local", "called", "result"}),
            std::vector<std::string>{"0301|2001|Max Muster|Quindar: Anschluss besetzt"});
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "Play"),
            (std::vector<std::string>{"Play '@1000' -> 1", "Play 'Sie werden verbunden' -> 1", "Play '@500' -> 1",
                                      "Play 'besetzt' -> 1", "Play '@500' -> 1"}));
  ModuleTestClose(&t);
}

// The account may call external numbers but neither mobile nor special ones. Each source hides
// such a number, or an emergency number, in another way: behind the prefix 0, a blank, a service
// code or a stray '*' or '#'.
TEST(QuindarE2e, ForbiddenSourceIsNeverCalled) {
  ModuleTestHost t;
  ModuleTestOpen(&t, "", false, ORVA_MODULE_DIR);
  ModuleTestSql(&t,
                "INSERT INTO account (userid, account, dbusername, dbpassword, allow_ext, allow_mobile, "
                "allow_special, allow_abroad) VALUES ('', 'Max Muster', 'max', 'Geheim1', 'yes', '', '', '');"
                "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '00');");
  for (const char* source : {"0112", "0 0900123", "*31#00900123", "0*110", "0#0900123", "0*#110"}) {
    HostCall call;
    call.module = "quindar.zrd";
    call.isRequest = true;
    call.lineName = "Q1";
    JobRequest& r = call.request.fields;
    r.version = 32;
    strcpy(r.sourceId, source);
    strcpy(r.targetId, "2001");
    strcpy(r.user, "max");
    strcpy(r.pass, "Geheim1");
    // The script would let both calls succeed, so a source let through by mistake shows up as a
    // Dial line and another status than 403.
    ModuleTestScript(&call.script, {"dial ok", "connect ok"});
    // One host serves all six sources; clearing the table leaves exactly the row of the current
    // one to compare.
    ModuleTestSql(&t, "DELETE FROM logfile");
    HostDialogResult result = ModuleTestRun(&t, call);
    EXPECT_EQ(result.status, 403) << source;
    // The module's log lines go to the log of the first test in this process; the row
    // tells the refusal.
    EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM logfile", {"phone_remote", "result"}),
              std::vector<std::string>{std::string(source) + "|Quindar: R\xFC" "ckrufnummer nicht erlaubt"});
    // The status alone would not prove that nothing was dialled; the transcript has to be free of
    // both call actions.
    EXPECT_TRUE(ModuleTestTranscript(&t, result.dialogId, "Dial").empty()) << source;
    EXPECT_TRUE(ModuleTestTranscript(&t, result.dialogId, "Connect").empty()) << source;
  }
  ModuleTestClose(&t);
}

}  // namespace
