// The target loop: callback switching with "1" and "2", redial, the called number as
// first target, redirect mode, refused targets, the connect cause table, one call-log
// row per target, and the number shown to the called party.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dialog/mervola/support/mervola_fixture.h"

namespace {

// Every test here starts from the template row '*' that SetUp adds, with callback off and
// allow_callback empty. Callers without a row of their own fall back on it, so a test that changes
// or deletes rows has to leave '*' alone.
class MervolaTargetsTest : public MervolaTest {
 protected:
  // The base SetUp must come first, because it creates the host whose database the insert goes to.
  void SetUp() override {
    MervolaTest::SetUp();
    Sql("INSERT INTO mervola VALUES ('*', '', '', '', 'yes', '', '', '');");
  }
  // The caller's own row; the columns after phone_remote as given.
  void Caller(const char* values) { Sql(std::string("INSERT INTO mervola VALUES ('0301', ") + values + ")"); }
  std::string CallerRow() {
    std::vector<std::string> rows =
        Rows("SELECT * FROM mervola WHERE phone_remote = '0301'", {"phone_last", "exec_callback", "allow_callback"});
    return rows.empty() ? "<none>" : rows[0];
  }
};

// One entered choice. The row before and rowAfter together show whether the choice was carried
// out: '' turning into '1' in exec_callback is "on", and an unchanged row means it was refused.
struct SwitchCase {
  const char* name;
  const char* caller;  // number of the call
  const char* row;     // the caller's own row after phone_remote; NULL: none
  bool callBack;       // the dialog is the callback of a caller with callback on
  const char* target;
  std::vector<std::string> heard;  // from the target's echo on
  const char* rowAfter;            // phone_last|exec_callback|allow_callback, or "<none>"
};

// Keying "1" turns callback off and "2" turns it on, so neither is dialled. Switching on needs
// allow_callback and a number the caller's rights permit; a caller without a row is denied both
// choices and gets no row. In each case the dialog then asks for the next number.
TEST_F(MervolaTargetsTest, OneAndTwoSwitchCallbackInsteadOfDialling) {
  Config("mervola_pin", "4711");
  const SwitchCase cases[] = {
      {"off", "0301", "'', '1', 'yes', 'yes', '', '', ''", true, "1",
       {"1", "p_next_no_callback", "@500", "@1000", "p_enter_phone", "@500", "p_callback_on"}, "||yes"},
      {"on", "0301", "'', '', 'yes', 'yes', '', '', ''", false, "2",
       {"2", "p_next_callback", "@500", "@1000", "p_enter_phone", "@500", "p_callback_off"}, "|1|yes"},
      {"on, not allowed", "0301", "'', '', '', 'yes', '', '', ''", false, "2",
       {"2", "p_choice_forbidden", "@1000", "p_enter_phone"}, "||"},
      {"on, own number refused", "00049301", "'', '', 'yes', 'yes', '', '', ''", false, "2",
       {"2", "p_choice_forbidden", "@1000", "p_enter_phone"}, "||yes"},
      {"off, unregistered", "0555", nullptr, false, "1",
       {"1", "p_choice_denied", "@500", "@1000", "p_enter_phone"}, "<none>"},
      {"on, unregistered", "0555", nullptr, false, "2",
       {"2", "p_choice_denied", "@500", "@1000", "p_enter_phone"}, "<none>"},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database. Without this cleanup the next insert would meet old rows, and
    // LogRows would return the rows of earlier dialogs too.
    Sql("DELETE FROM mervola WHERE phone_remote <> '*'; DELETE FROM logfile");
    if (c.row) Sql(std::string("INSERT INTO mervola VALUES ('") + c.caller + "', " + c.row + ")");
    HostCall call = MakeCall(c.caller, "100", {"dial ok"}, c.callBack);
    // A caller without a row has to enter the PIN before the dialog takes a target, so its keys go
    // into the script first.
    if (!c.row) AddKeys(&call, "4711");
    AddKeys(&call, c.target);  // then the caller hangs up
    MervolaRun run = Run(call);
    // The PIN 4711 contains a "1" as well. The first match is the echo of the target only because
    // the digits of the PIN are not played as themselves.
    int at = FindRun(run.played, {c.target});
    // FindRun gives -1 when the echo is absent, and begin() + at below would then point before the
    // list.
    ASSERT_GE(at, 0);
    // The comparison runs to the end of the dialog, so one extra prompt after the expected ones
    // fails the case too.
    EXPECT_EQ(std::vector<std::string>(run.played.begin() + at, run.played.end()), c.heard);
    std::vector<std::string> rows =
        Rows(std::string("SELECT * FROM mervola WHERE phone_remote = '") + c.caller + "'",
             {"phone_last", "exec_callback", "allow_callback"});
    EXPECT_EQ(rows.empty() ? "<none>" : rows[0], c.rowAfter);
    // A choice is no target: the dialog's row stays as the greeting wrote it.
    EXPECT_EQ(LogRows(), std::vector<std::string>{c.callBack ? "|Mervola (ausgehend)" : "|Mervola (eingehend)"});
    // The caller ends these dialogs when the script has no more keys, so the module has nothing to
    // hang up.
    EXPECT_FALSE(Contains(run.events, "HangUp"));
  }
}

TEST_F(MervolaTargetsTest, AnEmptyEntryRedialsForARegisteredCaller) {
  Caller("'0402', '', '', 'yes', '', '', ''");
  HostCall call = MakeCall("0301", "100", {"connect ok"});
  // An empty text adds just the closing '#', which is how a caller asks for redial of phone_last,
  // here 0402.
  AddKeys(&call, "");
  MervolaRun run = Run(call);
  EXPECT_GE(FindRun(run.played, {"@1000", "p_enter_phone", "@500", "p_redial"}), 0);
  EXPECT_TRUE(Contains(run.events, "Connect 0402 20 ok"));
  EXPECT_FALSE(Contains(run.played, "p_no_digits_entered"));
}

// Three targets but two connect outcomes: 000491234 is refused before any connect, so the busy
// cause goes to 0401 and the success to 0402. All three still get a call-log row of their own.
TEST_F(MervolaTargetsTest, EveryTargetGetsItsRowAndTheLastNumberIsRemembered) {
  Caller("'', '', '', 'yes', '', '', ''");
  HostCall call = MakeCall("0301", "100", {"connect fail 0x3491", "connect ok"});
  AddKeys(&call, "000491234");  // abroad: refused
  AddKeys(&call, "0401");       // busy
  AddKeys(&call, "0402");       // connected
  MervolaRun run = Run(call);
  EXPECT_EQ(LogRows(), (std::vector<std::string>{"000491234|Mervola (eingehend): Durchwahl nicht erlaubt",
                                                 "0401|Mervola (eingehend): Anschluss besetzt",
                                                 "0402|Mervola (eingehend)"}));
  // The "4" is the last echoed digit of 000491234, so the refusal follows the entry directly and
  // the caller is asked again.
  EXPECT_GE(FindRun(run.played, {"4", "p_phonenr_forbidden", "@1000", "p_enter_phone"}), 0);
  // An attempt on the refused number would have used the script's first outcome, the failure, and
  // would show up in this form.
  EXPECT_FALSE(Contains(run.events, "Connect 000491234 20 failed"));
  EXPECT_EQ(CallerRow(), "0402||");
  EXPECT_TRUE(Contains(run.log, "Line1: Callthrough from 0301 to 0401"));
  EXPECT_TRUE(Contains(run.log, "Line1: Callthrough from 0301 to 0402"));
  EXPECT_EQ(run.events.back(), "Start returned 0");
}

// The whole table is read back: "*|" alone shows both that phone_last of the template stayed empty
// and that 0555 was not given a row.
TEST_F(MervolaTargetsTest, ACallerWithoutRowDoesNotChangeTheTemplate) {
  Config("mervola_pin", "4711");
  HostCall call = MakeCall("0555", "100", {"connect ok"});
  AddKeys(&call, "4711");
  AddKeys(&call, "0401");
  Run(call);
  EXPECT_EQ(Rows("SELECT * FROM mervola", {"phone_remote", "phone_last"}), std::vector<std::string>{"*|"});
}

TEST_F(MervolaTargetsTest, TheCalledNumberIsTheFirstTargetOnlyOnce) {
  Caller("'', '', '', 'yes', '', '', ''");
  Config("mervola_copytarget", "yes");
  HostCall call = MakeCall("0301", "0777", {"connect fail 0x3490", "connect ok"});
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  int firstConnect = FindRun(run.events, {"Connect 0777 20 failed"});
  ASSERT_GE(firstConnect, 0);
  // The first '#' closes the entry of 0401. A result of -1 fails here as well, since firstConnect
  // is at least 0.
  EXPECT_EQ(FindRun(run.events, {"key #"}) > firstConnect, true);  // no keys before it
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
  EXPECT_EQ(LogRows(), (std::vector<std::string>{"0777|Mervola (eingehend): Teilnehmer antwortet nicht",
                                                 "0401|Mervola (eingehend)"}));
  // Without a called number the caller is asked at once.
  HostCall noCalled = MakeCall("0301", "", {"connect ok"});
  AddKeys(&noCalled, "0402");
  EXPECT_TRUE(Contains(Run(noCalled).events, "Connect 0402 20 ok"));
}

// The same number and the same rights lead to a refusal when the number is keyed in. With
// exec_callback '2' the stored phone_last is dialled without that check, and the caller's number
// replaces the configured 0800.
TEST_F(MervolaTargetsTest, RedirectDialsTheStoredNumberUncheckedAndShowsTheCaller) {
  Caller("'000491234', '2', '', 'yes', '', '', ''");
  HostCall call = MakeCall("0301", "100", {"connect ok"});
  call.presentedNumber = "0800";
  MervolaRun run = Run(call);
  EXPECT_FALSE(Contains(run.events, "no key"));
  EXPECT_EQ(FindRun(run.events, {"GetKey"}), -1);
  EXPECT_TRUE(Contains(run.events, "Connect 000491234 20 ok"));
  EXPECT_EQ(run.result.presentedNumber, "0301");
  EXPECT_TRUE(Contains(run.log, "Line1: displaying callers number to called party"));
  EXPECT_TRUE(Contains(run.log, "Line1: redirect 0301 to 000491234"));
  EXPECT_EQ(LogRows(), std::vector<std::string>{"000491234|Mervola (eingehend)"});
  // An exact sum is possible because the virtual clock advances only by the dialog's pauses.
  EXPECT_EQ(run.elapsedMs, 1500u + 2000u);
}

// After a failed redirect there is no new prompt for a number: the dialog names the cause, says
// goodbye and ends.
TEST_F(MervolaTargetsTest, AFailedRedirectEndsTheDialog) {
  Caller("'0402', '2', '', 'yes', '', '', ''");
  HostCall call = MakeCall("0301", "100", {"connect fail 0x3490"});
  MervolaRun run = Run(call);
  std::vector<std::string> expected = {"p_connecting", "@500", "p_callfailed", "@500", "p_noanswer", "@500",
                                       "p_canthelpyou", "@500", "p_bye"};
  EXPECT_EQ(std::vector<std::string>(run.played.end() - static_cast<long>(expected.size()), run.played.end()),
            expected);
  // The last event is the return of Start, so the one before it is the module's final slot call:
  // it waits until the goodbye has been played.
  EXPECT_EQ(run.events[run.events.size() - 2], "WaitPlayed");
  EXPECT_FALSE(Contains(run.events, "HangUp"));
  EXPECT_EQ(CallerRow(), "0402|2|");  // nothing remembered in redirect mode
  // 4500 ms in all, 1000 more than the redirect that connects.
  EXPECT_EQ(run.elapsedMs, 1500u + 1000u + 2000u);
}

// Mode '3' behaves partly like normal dialling: numbers are keyed in and checked, and 000491234 is
// refused. Yet the dialled number is not stored in phone_last, and no line for it goes to the text
// log.
TEST_F(MervolaTargetsTest, AModeAboveRedirectDialsCheckedWithoutLogLine) {
  Caller("'', '3', '', 'yes', '', '', ''");
  HostCall call = MakeCall("0301", "100", {"connect ok"});
  AddKeys(&call, "000491234");
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  EXPECT_TRUE(Contains(run.played, "p_phonenr_forbidden"));
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
  EXPECT_EQ(CallerRow(), "|3|");
  // The piece " to 0401" would match both the "Callthrough from ... to" and the "redirect ... to"
  // wording.
  for (const std::string& line : run.log) EXPECT_EQ(line.find(" to 0401"), std::string::npos) << line;
}

struct CauseCase {
  int32_t cause;
  const char* rowText;
  std::vector<std::string> heard;  // after "p_callfailed", "@500"
};

// Causes without a text of their own are written as four lowercase hex digits, so 0x0012 gives
// "(0012)" and 0x34A3 gives "(34a3)", although its neighbour 0x34A2 has a text. For these the
// caller hears just the general failure prompt.
TEST_F(MervolaTargetsTest, ConnectCausesGiveTheirRowTextAndPrompt) {
  Caller("'', '', '', 'yes', '', '', ''");
  const CauseCase cases[] = {
      {0x3490, "Teilnehmer antwortet nicht", {"p_noanswer", "@500"}},
      {0x3491, "Anschluss besetzt", {"p_busy", "@500"}},
      {0x3492, "Anschluss nicht verbunden", {"p_nophone", "@500"}},
      {0x3481, "Nummer falsch", {"p_numberwrong", "@500"}},
      {0x349C, "Nummer falsch", {"p_numberwrong", "@500"}},
      {0x34A2, "Keine freie Leitung", {"p_nofreeline", "@500"}},
      {0x0012, "Verbindungsfehler (0012)", {}},
      {0x34A3, "Verbindungsfehler (34a3)", {}},
  };
  for (const CauseCase& c : cases) {
    SCOPED_TRACE(c.rowText);
    Sql("DELETE FROM logfile");
    char outcome[40];
    snprintf(outcome, sizeof outcome, "connect fail 0x%x", static_cast<unsigned>(c.cause));
    HostCall call = MakeCall("0301", "100", {outcome});
    AddKeys(&call, "0401");  // then the caller hangs up
    MervolaRun run = Run(call);
    std::vector<std::string> expected = {"p_callfailed", "@500"};
    // FindRun wants the items side by side. With an empty heard list, p_other_phonenr must
    // therefore follow the "@500" of p_callfailed at once, which rules out a cause prompt.
    expected.insert(expected.end(), c.heard.begin(), c.heard.end());
    expected.insert(expected.end(), {"p_other_phonenr", "@1000", "p_enter_phone"});
    EXPECT_GE(FindRun(run.played, expected), 0);
    EXPECT_EQ(LogRows(), std::vector<std::string>{std::string("0401|Mervola (eingehend): ") + c.rowText});
  }
}

// The row ends up with the cause's own text, "Anschluss besetzt" for 0x3491. The earlier text with
// the bare cause is therefore looked for in the database journal and not in the table.
TEST_F(MervolaTargetsTest, TheFirstFailureTextNamesTheCause) {
  Caller("'', '', '', 'yes', '', '', ''");
  HostCall call = MakeCall("0301", "100", {"connect fail 0x3491"});
  AddKeys(&call, "0401");
  Run(call);
  std::vector<std::string> journal = HostDbJournal(HostDatabase(host_));
  bool found = false;
  for (const std::string& line : journal) {
    found = found || line.find("Mervola (eingehend): Durchwahl fehlgeschlagen (3491)") != std::string::npos;
  }
  EXPECT_TRUE(found);
}

// The abort comes at the second WaitPlayed, after the number was entered. phone_last is already
// 0401 by then, while the connect and its log line have not happened, which fixes the order:
// remember first, then log and connect.
TEST_F(MervolaTargetsTest, AnAbortBeforeConnectingEndsAfterRemembering) {
  Caller("'', '', '', 'yes', '', '', ''");
  HostCall call = MakeCall("0301", "100", {"abort at WaitPlayed 2", "connect ok"});
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  EXPECT_EQ(FindRun(run.events, {"Connect 0401 20 ok"}), -1);
  EXPECT_EQ(CallerRow(), "0401||");
  for (const std::string& line : run.log) EXPECT_EQ(line.find("Callthrough"), std::string::npos) << line;
}

struct PresentCase {
  const char* presented;
  const char* exec;
  const char* shown;
  const char* logLine;
};

// "remote" stands for the caller's number in any case of letters, but only as the whole word:
// "remotes" is shown as it is. An empty setting leaves the default number, except in redirect
// mode, where the caller's number is shown.
TEST_F(MervolaTargetsTest, TheNumberShownToTheCalledParty) {
  const PresentCase cases[] = {
      {"remote", "", "0301", "Line1: displaying callers number to called party"},
      {"REMOTE", "", "0301", "Line1: displaying callers number to called party"},
      {"Remote", "", "0301", "Line1: displaying callers number to called party"},
      {"remotes", "", "remotes", "Line1: displaying remotes to called party"},
      {"0800", "", "0800", "Line1: displaying 0800 to called party"},
      {"", "", "", "Line1: displaying default number to called party"},
      {"", "2", "0301", "Line1: displaying callers number to called party"},
  };
  for (const PresentCase& c : cases) {
    SCOPED_TRACE(std::string(c.presented) + "/" + c.exec);
    // The row is replaced in each pass, since exec_callback differs. With '2' the stored 0402 is
    // dialled and the keys added below are not needed.
    Sql(std::string("DELETE FROM mervola WHERE phone_remote = '0301';"
                    "INSERT INTO mervola VALUES ('0301', '0402', '") +
        c.exec + "', '', 'yes', '', '', '')");
    HostCall call = MakeCall("0301", "100", {"connect ok"});
    call.presentedNumber = c.presented;
    AddKeys(&call, "0401");
    MervolaRun run = Run(call);
    EXPECT_EQ(run.result.presentedNumber, c.shown);
    EXPECT_TRUE(Contains(run.log, c.logLine));
  }
}

}  // namespace
