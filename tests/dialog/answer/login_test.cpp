// The owner's login: by the calling number (a new mailbox for a known caller without
// one), by PIN for callers who are no contact and for mailboxes that always ask, the
// limits of the PIN entry, the login row, and the prefix cut from calling numbers.
#include <gtest/gtest.h>

#include <string>

#include "dialog/framework/voice_recording.h"
#include "tests/dialog/answer/support/answer_host.h"

namespace {

// Mailbox 200 belongs to a contact and can be entered by calling number; mailbox 300 has no
// contact, so these tests reach it by its PIN 5555. The base class is set up first because the
// helpers that add rows need its open database.
class Login : public AnswerHostTest {
 protected:
  void SetUp() override {
    AnswerHostTest::SetUp();
    Contact("u1", "c200", "200", "Schmidt");
    Mailbox("200", "4711");
    Mailbox("300", "5555");
  }
  // One string for each login, such as "0|200": the userid is 0 even when the caller is contact
  // u1, and the second part is the mailbox logged in, which need not be the calling number.
  std::vector<std::string> LoginRows() {
    return Rows("SELECT * FROM [logfile] WHERE [result] = 'AB-Abfrage'", {"userid", "phone_local"});
  }
};

TEST_F(Login, KnownCallerWithMailboxIsLoggedInByNumber) {
  AnswerCallOutcome out = Run({"timeout"}, "999", "200");
  EXPECT_TRUE(HasRun(out.events, {"@700", "p_hello", "@500", "p_ab_nomsg", "@1000", "WaitPlayed", "p_ab_mainmenu"}))
      << Joined(out.events);
  // Neither the introduction nor the PIN question belongs to a login by number.
  EXPECT_EQ(CountOf(out.events, "p_ab_iamthemailbox"), 0u);
  EXPECT_EQ(CountOf(out.events, "p_ab_enter_pin"), 0u);
  EXPECT_EQ(LoginRows(), std::vector<std::string>{"0|200"});
}

TEST_F(Login, KnownCallerWithoutMailboxGetsOneWithANewPin) {
  Contact("u2", "c201", "201", "Neu");
  AnswerCallOutcome out = Run({"timeout"}, "999", "201");
  EXPECT_TRUE(HasRun(out.events, {"p_hello", "@500", "p_ab_iamthemailbox", "@500", "p_ab_setredirect", "@1000"}))
      << Joined(out.events);
  std::vector<std::string> rows = Rows("SELECT * FROM [answer] WHERE [phone_int] = '201'",
                                       {"pin", "email", "greeting", "pin_always", "deny_msg"});
  ASSERT_EQ(rows.size(), 1u);
  // The PIN is the first of five columns joined by '|'. With the other four empty, a PIN of 4711
  // gives "4711||||", so cutting the PIN off must leave four bars.
  std::string pin = rows[0].substr(0, rows[0].find('|'));
  EXPECT_EQ(rows[0].substr(pin.size()), "||||");
  // One to five digits without a leading zero.
  ASSERT_GE(pin.size(), 1u);
  ASSERT_LE(pin.size(), 5u);
  EXPECT_EQ(pin.find_first_not_of("0123456789"), std::string::npos) << pin;
  // A lone "0" passes, "07" does not.
  EXPECT_TRUE(pin == "0" || pin[0] != '0') << pin;
  EXPECT_EQ(LoginRows(), std::vector<std::string>{"0|201"});
  // The PIN is spoken, never logged.
  for (const std::string& line : out.log) EXPECT_EQ(line.find(pin), std::string::npos) << line;
}

// The caller is 200 but enters 5555, the PIN of mailbox 300, and is logged in there. The calling
// number merely finds the row whose pin_always demands a PIN; it does not limit which mailbox that
// PIN may open.
TEST_F(Login, PinAlwaysMakesTheEnteredPinDecideTheMailbox) {
  Sql("UPDATE [answer] SET [pin_always] = 'yes' WHERE [phone_int] = '200'");
  AnswerCallOutcome out = Run({"keys 5555#", "timeout"}, "999", "200");
  EXPECT_TRUE(HasRun(out.events, {"p_hello", "@500", "p_ab_enter_pin", "GetKey 10000 '5'"})) << Joined(out.events);
  EXPECT_EQ(CountOf(out.events, "p_ab_iamthemailbox"), 0u);
  EXPECT_EQ(LoginRows(), std::vector<std::string>{"0|300"});
}

TEST_F(Login, CallerWhoIsNoContactLogsInByPin) {
  // The message lies in mailbox 200, so its announcement shows that the PIN 4711 led to that
  // mailbox although the call came from 0301.
  Message("200", kAnswerTestNow - 60, "m1");
  AnswerCallOutcome out = Run({"keys 4711#", "key 0"}, "999", "0301");
  EXPECT_TRUE(HasRun(out.events, {"p_hello", "@500", "p_ab_iamthemailbox", "@500", "p_ab_enter_pin"}))
      << Joined(out.events);
  EXPECT_TRUE(HasRun(out.events, {"p_ab_youhaveonemsg", "@500"})) << Joined(out.events);
  EXPECT_EQ(LoginRows(), std::vector<std::string>{"0|200"});
}

TEST_F(Login, PinEntryKeepsFifteenKeysAndHashAloneFindsNothing) {
  // This PIN is exactly fifteen characters long: fourteen digits and '*'. Typing
  // 12345678901234*999# fills the entry with those fifteen, drops 999 and ends at '#', so it
  // matches. Without the '*' the fourteen keys are a different PIN, because a beginning alone is
  // no match.
  Mailbox("400", "12345678901234*");
  struct {
    const char* keys;
    const char* mailbox;  // logged in, or "" when the entry found none
  } cases[] = {
      {"12345678901234*999#", "400"},  // later keys dropped; '*' counts
      {"12345678901234#", ""},
      {"#", ""},
      {"4711#", "200"},
  };
  for (auto& c : cases) {
    // Each case must see its own login row and none from the case before.
    Sql("DELETE FROM [logfile]");
    AnswerCallOutcome out = Run({std::string("keys ") + c.keys, "key 0"}, "999", "0301");
    std::vector<std::string> rows = LoginRows();
    if (*c.mailbox) {
      EXPECT_EQ(rows, std::vector<std::string>{std::string("0|") + c.mailbox}) << c.keys;
    } else {
      EXPECT_TRUE(rows.empty()) << c.keys;
      EXPECT_TRUE(HasRun(out.events, {"@1000", "p_ab_pin_not_found", "@1000", "p_ab_enter_pin"}))
          << c.keys << "\n" << Joined(out.events);
    }
  }
}

// The script holds a sixth entry with the valid PIN 4711. It must go unused: the fifth miss ends
// the dialog, which the missing login row and the final HangUp confirm.
TEST_F(Login, FiveWrongPinsEndTheDialog) {
  AnswerCallOutcome out = Run({"keys 1#", "keys 2#", "keys 3#", "keys 4#", "keys 5#", "keys 4711#"}, "999", "0301");
  EXPECT_EQ(CountOf(out.events, "p_ab_pin_not_found"), 5u) << Joined(out.events);
  EXPECT_TRUE(HasRun(out.events, {"p_ab_pin_not_found", "@1000", "p_canthelpyou", "@500", "p_bye", "WaitPlayed",
                                  "HangUp"}))
      << Joined(out.events);
  EXPECT_EQ(out.events.back(), "HangUp");
  EXPECT_TRUE(LoginRows().empty());
}

TEST_F(Login, ThreeTimeOutsInOneEntryEndTheDialog) {
  // Keys between the time-outs do not reset the count.
  AnswerCallOutcome out = Run({"timeout", "key 4", "timeout", "key 7", "timeout", "keys 11#"}, "999", "0301");
  const auto& e = out.events;
  EXPECT_TRUE(HasRun(e, {"GetKey 10000 0", "p_ab_enter_pin", "GetKey 10000 '4'", "GetKey 10000 0",
                         "p_ab_enter_pin_more", "GetKey 10000 '7'", "GetKey 10000 0", "p_canthelpyou"}))
      << Joined(e);
  EXPECT_EQ(e.back(), "HangUp");
  // The unfinished entry 47 is not looked up, so time-outs do not count as wrong PINs.
  EXPECT_EQ(CountOf(e, "p_ab_pin_not_found"), 0u);
}

TEST_F(Login, HangingUpDuringTheEntryEndsTheDialogAtOnce) {
  AnswerCallOutcome out = Run({"key 4", "hangup"}, "999", "0301");
  // A hang-up shows as GetKey with result 0, just like a time-out. Here it must be the last event:
  // no further prompt and no HangUp on a line that is already gone.
  EXPECT_EQ(out.events.back(), "GetKey 10000 0") << Joined(out.events);
  EXPECT_EQ(CountOf(out.events, "p_canthelpyou"), 0u);
}

TEST_F(Login, IgnorePrefixIsCutFromTheCallingNumber) {
  struct {
    const char* prefix;  // NULL: no setting
    const char* caller;
    const char* after;
  } cases[] = {
      {"0049", "0049200", "200"},
      {"0049", "0200", "0200"},
      {"", "0049200", "0049200"},
      {nullptr, "0049200", "0049200"},
      {"x", "X200", "X200"},  // case counts
      {"x", "x200", "200"},
      {"200", "200", ""},
  };
  for (auto& c : cases) {
    Sql("DELETE FROM [config] WHERE [label] = 'ignore_prefix'");
    // NULL leaves the row out while "" stores an empty value; both must leave the number as it is.
    // A prefix equal to the whole number, 200 for 200, cuts it down to an empty string.
    if (c.prefix) Setting("ignore_prefix", c.prefix);
    AnswerCallOutcome out = Run({"timeout"}, "999", c.caller);
    EXPECT_EQ(out.result.callerNumber, c.after) << c.caller;
  }
  // The stripped number is the one looked up: 0049200 logs in as mailbox 200.
  Sql("DELETE FROM [logfile]; DELETE FROM [config] WHERE [label] = 'ignore_prefix'");
  Setting("ignore_prefix", "0049");
  Run({"timeout"}, "999", "0049200");
  EXPECT_EQ(LoginRows(), std::vector<std::string>{"0|200"});
}

TEST_F(Login, SettingsReachTheRecorderAndTheHost) {
  struct {
    const char* timeout;  // NULL: no row
    const char* endTimeout;
    const char* maxTime;
    const char* volume;
    int32_t start, end, max, percent;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, 8, 3, 60, 100},
      {"", "", "", "", 8, 3, 60, 100},  // an empty value counts as missing
      {"5", "2", "90", "70", 5, 2, 90, 70},
      {"0", "-4", "-1", "0", 0, -4, 60, 0},  // present values are used unchanged, -1 is missing
  };
  for (auto& c : cases) {
    Sql("DELETE FROM [config] WHERE [label] LIKE 'answerphone%' OR [label] = 'prompt_volume'");
    if (c.timeout) Setting("answerphone_timeout", c.timeout);
    if (c.endTimeout) Setting("answerphone_endtimeout", c.endTimeout);
    if (c.maxTime) Setting("answerphone_maxtime", c.maxTime);
    if (c.volume) Setting("prompt_volume", c.volume);
    // The limits are globals that outlive a dialog. The marker 12345 makes sure that the values
    // checked below were written by this run; otherwise the second case, which expects the same
    // numbers as the first, could pass on leftovers.
    RecorderStartLimit = RecorderEndLimit = RecorderMaxMessage = RecorderMaxGreeting = 12345;
    AnswerCallOutcome out = Run({"timeout"}, "999", "200");
    EXPECT_EQ(RecorderStartLimit.load(), c.start);
    EXPECT_EQ(RecorderEndLimit.load(), c.end);
    EXPECT_EQ(RecorderMaxMessage.load(), c.max);
    // The greeting limit stays at 60 even when answerphone_maxtime is 90, as that setting applies
    // to messages.
    EXPECT_EQ(RecorderMaxGreeting.load(), 60);
    std::vector<std::string> volume = ModuleTestTranscript(&t, out.result.dialogId, "SetVolume");
    // The whole list is compared, so the volume must be set exactly once in a dialog.
    EXPECT_EQ(volume, std::vector<std::string>{"SetVolume " + std::to_string(c.percent)});
  }
}

}  // namespace
