// The request callback dialog on the stand-in host with a virtual clock: the refusals,
// the call to the source and the connection to the target with their cause tables,
// the user abort by request version, the settings and the password test.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "dialog/framework/module_frame.h"
#include "dialog/quindar/quindar.h"
#include "platform/clock.h"
#include "tests/dialog/module_support/module_test_host.h"

namespace {

// SetUp registers the linked functions under this name and each call asks for it, so the two must
// stay the same.
constexpr const char* kModule = "quindar.zrd";

// Users: max (external numbers but no mobiles), anna (no password stored) and one row
// without login or password.
constexpr const char* kSeed =
    "INSERT INTO account (userid, account, dbusername, dbpassword, allow_ext, allow_mobile, allow_special, "
    "allow_abroad) VALUES ('', 'Max Muster', 'max', 'Geheim1', 'yes', '', 'yes', 'yes'), "
    "('', 'Anna', 'anna', '', 'yes', 'yes', 'yes', 'yes'), ('', 'Leer', '', '', 'yes', 'yes', 'yes', 'yes');"
    "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '00');"
    "INSERT INTO prompts VALUES ('p_connecting', 'T:connecting'), ('p_callfailed', 'T:callfailed'), "
    "('p_bye', 'T:bye'), ('p_noanswer', 'T:noanswer'), ('p_busy', 'T:busy'), ('p_nophone', 'T:nophone'), "
    "('p_numberwrong', 'T:numberwrong'), ('p_nofreeline', 'T:nofreeline');";

// The module is linked into the test program and not loaded from a file. Each test gets a fresh
// host with the seed; a test builds a call with Request, may add script lines, starts it with Run
// and then compares log lines, call log rows and transcript.
class Quindar : public testing::Test {
 protected:
  void SetUp() override {
    // With the virtual clock the pauses can be compared to the exact millisecond.
    ModuleTestOpen(&t, "", true);
    // Needs the host made by the line above; the three functions are the module's entry points,
    // handed over directly.
    HostAddLinkedModule(t.host, kModule, GetInfo, StartRequest, Start);
    ModuleTestSql(&t, kSeed);
  }
  void TearDown() override { ModuleTestClose(&t); }

  // The defaults are a user and password that the seed accepts, so a test names just what it wants
  // to differ. The texts are copied without a length check and must fit the request's fields.
  static HostCall Request(const char* source, const char* target, const char* user = "max",
                          const char* pass = "Geheim1") {
    HostCall call;
    call.module = kModule;
    call.isRequest = true;
    call.lineName = "Q1";
    JobRequest& r = call.request.fields;
    // Above 16, the version from which a user abort has its own status.
    r.version = 32;
    strcpy(r.sourceId, source);
    strcpy(r.targetId, target);
    strcpy(r.user, user);
    strcpy(r.pass, pass);
    return call;
  }
  // Sets a new log mark and fails the test on findings, so ModuleTestLogLines after it covers this
  // run alone, also when a test runs several calls.
  HostDialogResult Run(const HostCall& call, uint64_t* pausedMs = nullptr) {
    return ModuleTestRunClean(&t, call, pausedMs);
  }
  // A fresh call log, then the standard request whose dial or connect fails with cause.
  HostDialogResult RunFailing(const char* slot, int32_t cause, uint64_t* pausedMs) {
    ModuleTestSql(&t, "DELETE FROM logfile;");
    HostCall call = Request("0301", "2001");
    // The cause is written in decimal: 0x3491 becomes "dial fail 13457". A slot without a script
    // line succeeds, so a failing "connect" still has its dial answered.
    std::string step = std::string(slot) + " fail " + std::to_string(cause);
    ModuleTestScript(&call.script, {step.c_str()});
    return Run(call, pausedMs);
  }
  std::vector<std::string> Rows() {
    return ModuleTestRows(&t, "SELECT * FROM logfile", {"userid", "phone_remote", "phone_local", "called", "result"});
  }
  // What the caller heard and the call actions, from the dial on.
  std::vector<std::string> CallOutput(int dialogId) {
    // Keeps prompts, waits and connects in their order. Lines before the first "Dial " are
    // dropped, and the Dial line itself just opens the gate and is not part of the result.
    std::vector<std::string> out;
    bool dialled = false;
    for (const std::string& line : ModuleTestTranscript(&t, dialogId)) {
      if (line.rfind("Dial ", 0) == 0) dialled = true;
      // "WaitPlayed" is compared whole because its line has no arguments; the other two are
      // matched by their beginning.
      if (dialled && (line.rfind("Play ", 0) == 0 || line == "WaitPlayed" || line.rfind("Connect ", 0) == 0)) {
        out.push_back(line);
      }
    }
    return out;
  }

  ModuleTestHost t;
};

// Each row breaks one condition and names the status, the one log line, the call log row and the
// pause it must give. With both numbers empty the destination is reported, so the target is
// checked before the source. Requests without a number leave no row in the call log, while the
// later refusals do.
TEST_F(Quindar, RefusedRequestsAreNotCalled) {
  struct Case {
    HostCall call;
    int32_t status;
    const char* logLine;
    const char* row;  // NULL: no row
    uint64_t pauseMs;
  } cases[] = {
      {Request("", ""), 400, "Q1: destination number missing", nullptr, 1000},
      {Request("", "2001"), 400, "Q1: originating number missing", nullptr, 1000},
      {Request("0301", "2001", "moritz"), 403, "Q1: user <moritz> not found",
       "0|0301|2001||Quindar: Benutzer moritz unbekannt", 0},
      {Request("0301", "2001", "max", "geheim1"), 403, "Q1: wrong password",
       "0|0301|2001|Max Muster|Quindar: Passwort falsch", 1000},
      {Request("0301", "2001", "max", "Geheim"), 403, "Q1: wrong password",
       "0|0301|2001|Max Muster|Quindar: Passwort falsch", 1000},
      {Request("0301", "2001", "max", "Geheim12"), 403, "Q1: wrong password",
       "0|0301|2001|Max Muster|Quindar: Passwort falsch", 1000},
      {Request("0301", "2001", "max", ""), 403, "Q1: wrong password",
       "0|0301|2001|Max Muster|Quindar: Passwort falsch", 1000},
      {Request("0301", "00171234", "max"), 403, "Q1: target number <00171234> is forbidden",
       "0|0301|00171234|Max Muster|Quindar: Zielnummer nicht erlaubt", 1000},
      // The source is called on the account's behalf: the same rule, the same rights.
      {Request("00171234", "2001", "max"), 403, "Q1: source number <00171234> is forbidden",
       "0|00171234|2001|Max Muster|Quindar: R\xFC" "ckrufnummer nicht erlaubt", 1000},
      {Request("0112", "2001", "max"), 403, "Q1: source number <0112> is forbidden",
       "0|0112|2001|Max Muster|Quindar: R\xFC" "ckrufnummer nicht erlaubt", 1000},
      {Request("0 0171234", "2001", "max"), 403, "Q1: source number <0 0171234> is forbidden",
       "0|0 0171234|2001|Max Muster|Quindar: R\xFC" "ckrufnummer nicht erlaubt", 1000},
      {Request("0 112", "2001", "anna", ""), 403, "Q1: source number <0 112> is forbidden",
       "0|0 112|2001|Anna|Quindar: R\xFC" "ckrufnummer nicht erlaubt", 1000},
      {Request("0301", "0 0171234", "max"), 403, "Q1: target number <0 0171234> is forbidden",
       "0|0301|0 0171234|Max Muster|Quindar: Zielnummer nicht erlaubt", 1000},
      // A '*' or '#' behind the prefix that closes no service code is no way past the rules.
      {Request("0*110", "2001", "max"), 403, "Q1: source number <0*110> is forbidden",
       "0|0*110|2001|Max Muster|Quindar: R\xFC" "ckrufnummer nicht erlaubt", 1000},
      {Request("0#0900123", "2001", "max"), 403, "Q1: source number <0#0900123> is forbidden",
       "0|0#0900123|2001|Max Muster|Quindar: R\xFC" "ckrufnummer nicht erlaubt", 1000},
      {Request("0301", "0*0900123", "max"), 403, "Q1: target number <0*0900123> is forbidden",
       "0|0301|0*0900123|Max Muster|Quindar: Zielnummer nicht erlaubt", 1000},
      // No login names nobody, also where an account row has an empty login.
      {Request("0301", "2001", "", ""), 403, "Q1: user <> not found", "0|0301|2001||Quindar: Benutzer  unbekannt",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logLine);
    // Rows are compared as a whole list, so the row of the case before must be gone.
    ModuleTestSql(&t, "DELETE FROM logfile;");
    uint64_t paused = 0;
    HostDialogResult result = Run(c.call, &paused);
    EXPECT_EQ(result.status, c.status);
    // Exactly one line: the "connect from" line of accepted requests must not appear for a refused
    // one.
    EXPECT_EQ(ModuleTestLogLines(&t), std::vector<std::string>{c.logLine});
    EXPECT_EQ(Rows(), c.row ? std::vector<std::string>{c.row} : std::vector<std::string>{});
    // An unknown user is turned away without any pause; the other refusals take 1000 ms.
    EXPECT_EQ(paused, c.pauseMs);
    EXPECT_TRUE(ModuleTestTranscript(&t, result.dialogId, "Dial").empty());
    // The pause and the wait for played output go together: a refusal with a pause has one
    // WaitPlayed, one without a pause has none.
    EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "WaitPlayed").size(), c.pauseMs ? 1u : 0u);
  }
}

// No script lines are given, so the host answers the dial and connects the target by itself, as
// the "(no script step)" marks in the transcript show.
TEST_F(Quindar, ConnectedCallbackReportsProgressAndSuccess) {
  uint64_t paused = 0;
  HostDialogResult result = Run(Request("0301", "2001"), &paused);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.callerNumber, "0301");  // the requester's number from the start on
  EXPECT_EQ(paused, 2000u);
  EXPECT_EQ(ModuleTestLogLines(&t), std::vector<std::string>{"Q1: connect from 0301 to 2001"});
  EXPECT_EQ(Rows(), std::vector<std::string>{"0|0301|2001||Quindar"});  // named only by a later result
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "SetVolume"), std::vector<std::string>{"SetVolume 100"});
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "Dial"),
            std::vector<std::string>{"Dial 0 '0301' 0 -> answered (no script step)"});
  // The connecting prompt is played out before the target is connected: WaitPlayed has to stand in
  // front of Connect, or the source would not hear the prompt to its end.
  EXPECT_EQ(CallOutput(result.dialogId),
            (std::vector<std::string>{"Play '@1000' -> 1", "Play 'T:connecting' -> 1", "Play '@500' -> 1",
                                      "WaitPlayed", "Connect '2001' 0 20 -> connected (no script step)"}));
}

TEST_F(Quindar, ProgressCountsTheAnswerAndTheConnect) {
  HostCall call = Request("0301", "2001");
  // The count starts from the value the request brings along, not from zero: 5 becomes 7 after an
  // answered dial and a connect.
  call.request.fields.progress = 5;
  EXPECT_EQ(Run(call).progress, 7);
  // Added to the same call, whose progress is still 5; a dial that fails adds nothing.
  ModuleTestScript(&call.script, {"dial fail 0x3491"});
  EXPECT_EQ(Run(call).progress, 5);
}

// prompt_volume goes to SetVolume and connsetup_timeout to the last number of Connect. Both runs
// use one host, so the second also shows that each run reads the settings anew.
TEST_F(Quindar, SettingsGiveVolumeAndSetupTimeoutNegativeMeansDefault) {
  ModuleTestSql(&t, "INSERT INTO config VALUES ('', 'prompt_volume', '80'), ('', 'connsetup_timeout', '35');");
  HostDialogResult result = Run(Request("0301", "2001"));
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "SetVolume"), std::vector<std::string>{"SetVolume 80"});
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "Connect"),
            std::vector<std::string>{"Connect '2001' 0 35 -> connected (no script step)"});

  // -3 is not passed on or cut to 0; both settings fall back to 100 and 20, the values used when
  // no setting is stored.
  ModuleTestSql(&t, "UPDATE config SET value = '-3' WHERE label IN ('prompt_volume', 'connsetup_timeout');");
  result = Run(Request("0301", "2001"));
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "SetVolume"), std::vector<std::string>{"SetVolume 100"});
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "Connect"),
            std::vector<std::string>{"Connect '2001' 0 20 -> connected (no script step)"});
}

// When the source cannot be reached there is nobody to play a prompt to, so the cause shows in the
// log line and the status alone. A cause the table does not know gives status 600 and its
// hexadecimal value in the log.
TEST_F(Quindar, FailedCallToTheSourceEndsSilently) {
  struct Case {
    int32_t cause;
    const char* logLine;
    int32_t status;
  } cases[] = {
      {0x0, "Q1: 0301: no answer", 603},
      {0x3490, "Q1: 0301: no answer", 603},
      {0x3491, "Q1: 0301 busy", 602},
      {0x3492, "Q1: 0301 not connected", 608},
      {0x3481, "Q1: 0301: bad address", 604},
      {0x349C, "Q1: 0301: bad address", 604},
      {0x34A2, "Q1: 0301: no free line", 601},
      // Causes that only the target's table knows are plain failures here.
      {0x349B, "Q1: callback failed (349b)", 600},
      {0x3483, "Q1: callback failed (3483)", 600},
      {0x3301, "Q1: callback failed (3301)", 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logLine);
    uint64_t paused = 0;
    HostDialogResult result = RunFailing("dial", c.cause, &paused);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(ModuleTestLogLines(&t), (std::vector<std::string>{"Q1: connect from 0301 to 2001", c.logLine}));
    // The row text is the same for each cause. The literal is split after \xFC because a
    // hexadecimal escape takes in all hexadecimal digits that follow, and the 'c' would become
    // part of it.
    EXPECT_EQ(Rows(), std::vector<std::string>{"0|0301|2001|Max Muster|Quindar: R\xFC" "ckruf fehlgeschlagen"});
    // No Play line at all, just the wait before the end.
    EXPECT_EQ(CallOutput(result.dialogId), std::vector<std::string>{"WaitPlayed"});
    // Half of what a failed connection takes, as the pause before the failure prompt falls away.
    EXPECT_EQ(paused, 1000u);
  }
}

// Here the source is on the line and hears the reason, so each known cause has a prompt as well as
// a log line, a row text and a status. 0x349B, 0x3483 and 0x3301 have entries of their own, unlike
// in the table for the dial. An unknown cause such as 0x34AC puts its hexadecimal value into log
// and row and has no prompt.
TEST_F(Quindar, FailedConnectionTellsTheSourceWhy) {
  struct Case {
    int32_t cause;
    const char* logLine;
    const char* rowText;
    const char* prompt;  // NULL: none
    int32_t status;
  } cases[] = {
      {0x0, "Q1: 2001: no answer", "Teilnehmer antwortet nicht", "T:noanswer", 603},
      {0x3490, "Q1: 2001: no answer", "Teilnehmer antwortet nicht", "T:noanswer", 603},
      {0x3491, "Q1: 2001 busy", "Anschluss besetzt", "T:busy", 602},
      {0x3492, "Q1: 2001 not connected", "Anschluss nicht verbunden", "T:nophone", 608},
      {0x349B, "Q1: 2001 not connected", "Anschluss nicht verbunden", "T:nophone", 608},
      {0x3481, "Q1: 2001: bad address", "Nummer falsch", "T:numberwrong", 604},
      {0x3483, "Q1: 2001: bad address", "Nummer falsch", "T:numberwrong", 604},
      {0x349C, "Q1: 2001: bad address", "Nummer falsch", "T:numberwrong", 604},
      {0x34A2, "Q1: 2001: no free line", "Keine freie Leitung", "T:nofreeline", 601},
      {0x3301, "Q1: 2001: no free line", "Keine freie Leitung", "T:nofreeline", 601},
      {0x34AC, "Q1: 2001: error (34ac)", "Verbindungsfehler (34ac)", nullptr, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logLine);
    uint64_t paused = 0;
    HostDialogResult result = RunFailing("connect", c.cause, &paused);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(ModuleTestLogLines(&t), (std::vector<std::string>{"Q1: connect from 0301 to 2001", c.logLine}));
    EXPECT_EQ(Rows(), std::vector<std::string>{"0|0301|2001|Max Muster|Quindar: " + std::string(c.rowText)});
    // The general failure prompt comes first, then the reason if there is one, then the goodbye,
    // each followed by '@500'. The transcript gives the cause in decimal, 13474 for 0x34A2, while
    // the log uses hexadecimal.
    std::vector<std::string> expected = {"Play '@1000' -> 1", "Play 'T:connecting' -> 1", "Play '@500' -> 1",
                                         "WaitPlayed", "Connect '2001' 0 20 -> failed, ConnectCause " +
                                                           std::to_string(c.cause),
                                         "Play 'T:callfailed' -> 1", "Play '@500' -> 1"};
    // Without a reason prompt its '@500' is missing too: the goodbye follows the general failure
    // prompt directly.
    if (c.prompt) {
      expected.push_back(std::string("Play '") + c.prompt + "' -> 1");
      expected.push_back("Play '@500' -> 1");
    }
    expected.push_back("Play 'T:bye' -> 1");
    expected.push_back("Play '@500' -> 1");
    expected.push_back("WaitPlayed");
    EXPECT_EQ(CallOutput(result.dialogId), expected);
    EXPECT_EQ(paused, 2000u);  // 1000 ms before the failure prompt, 1000 ms at the end
  }
}

// The versions stand around the limit: 15 still gets 200, while 16 and 32 get 201. Log line and
// row are the same for all three.
TEST_F(Quindar, SourceHangingUpDuringTheConnectIsAUserAbortByVersion) {
  for (int32_t version : {15, 16, 32}) {
    SCOPED_TRACE(version);
    ModuleTestSql(&t, "DELETE FROM logfile;");
    HostCall call = Request("0301", "2001");
    call.request.fields.version = version;
    // Cause 0x3490 alone would mean "no answer" with status 603; the hangup on the same step must
    // win over it.
    ModuleTestScript(&call.script, {"connect fail 0x3490 hangup"});
    uint64_t paused = 0;
    HostDialogResult result = Run(call, &paused);
    EXPECT_EQ(result.status, version >= 16 ? 201 : 200);
    EXPECT_EQ(ModuleTestLogLines(&t),
              (std::vector<std::string>{"Q1: connect from 0301 to 2001", "Q1: 2001: user abort"}));
    EXPECT_EQ(Rows(), std::vector<std::string>{"0|0301|2001|Max Muster|Quindar: Vorgang abgebrochen"});
    EXPECT_EQ(paused, 2000u);
    std::vector<std::string> output = CallOutput(result.dialogId);
    // Stops the test here when the list is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back().rfind("Connect ", 0), 0u);  // nothing played after it
  }
}

// Anna's stored password is empty. It matches an empty one in the request and does not act as a
// wildcard: "x" is refused with 403.
TEST_F(Quindar, EmptyPasswordMatchesOnlyAnEmptyStoredOne) {
  HostDialogResult result = Run(Request("0301", "2001", "anna", ""));
  EXPECT_EQ(result.status, 200);
  result = Run(Request("0301", "2001", "anna", "x"));
  EXPECT_EQ(result.status, 403);
}

// A call that is no request: Start runs, as result.started shows, but neither pauses nor logs
// anything.
TEST_F(Quindar, WithoutARequestStartReturnsAtOnce) {
  HostCall call;
  call.module = kModule;
  call.callBack = true;
  uint64_t paused = 0;
  HostDialogResult result = Run(call, &paused);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(paused, 0u);
  EXPECT_TRUE(ModuleTestLogLines(&t).empty());
  // Collects what the dialog itself called. Lines beginning with "Start" or "dialog " are left
  // out, and what remains must be the interface declaration alone.
  std::vector<std::string> slots;
  for (const std::string& line : ModuleTestTranscript(&t, result.dialogId)) {
    if (line.rfind("Start", 0) != 0 && line.rfind("dialog ", 0) != 0) slots.push_back(line);
  }
  // The size is taken from the struct, so the expected text follows when DialogContext grows.
  EXPECT_EQ(slots, std::vector<std::string>{"DeclareInterface 25 " + std::to_string(sizeof(DialogContext))});
}

// The two fields differ in size, 64 bytes given and 16 stored, and both are zero-filled before the
// copy. The comparison is exact by byte: a shorter or longer text, another letter case and the
// Latin-1 pair 0xFC and 0xDC all fail to match.
TEST(QuindarPassword, ExactComparisonOverTheWholeFields) {
  struct Case {
    const char* given;
    const char* stored;
    int match;
  } cases[] = {
      {"Geheim1", "Geheim1", 1}, {"geheim1", "Geheim1", 0}, {"Geheim", "Geheim1", 0}, {"Geheim12", "Geheim1", 0},
      {"", "", 1},               {"", "x", 0},              {"x", "", 0},            {"\xFC", "\xDC", 0},
  };
  for (const Case& c : cases) {
    char given[64] = {};
    char stored[16] = {};
    strcpy(given, c.given);
    strcpy(stored, c.stored);
    EXPECT_EQ(QuindarPasswordMatches(given, sizeof given, stored, sizeof stored), c.match) << c.given;
  }
  // A stored field without a terminator is read no further than its end.
  char stored[16];
  // Sixteen letters fill the stored field to its last byte and leave no room for a terminator; the
  // same sixteen in the given field, followed by a zero, match.
  memset(stored, 'a', sizeof stored);
  char given[64] = {};
  memset(given, 'a', 16);
  EXPECT_EQ(QuindarPasswordMatches(given, sizeof given, stored, sizeof stored), 1);
  // A seventeenth letter lies beyond the stored field's end and must still count as a difference;
  // comparing just the first 16 bytes would accept it.
  given[16] = 'a';
  EXPECT_EQ(QuindarPasswordMatches(given, sizeof given, stored, sizeof stored), 0);
}

}  // namespace
