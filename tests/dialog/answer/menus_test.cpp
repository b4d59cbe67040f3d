// The owner's menus: the main menu and its limit, the re-login, the PIN menu with its
// counter, and the greeting menu: recordings kept or thrown away, hearing the greeting,
// the file name made from the mailbox number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/dialog/answer/support/answer_host.h"

namespace {

class Menus : public AnswerHostTest {
 protected:
  void SetUp() override {
    AnswerHostTest::SetUp();
    Contact("u1", "c200", "200", "Schmidt");
    Mailbox("200", "4711");
  }
  // The owner calls from the mailbox's own number and has no messages.
  AnswerCallOutcome Owner(std::vector<std::string> script) { return Run(std::move(script), "999", "200"); }
  // Gives the value when exactly one row matches. Otherwise it returns a text such as "<0 rows>"
  // or "<2 rows>", so a comparison with an expected value fails and shows how many rows there
  // were.
  std::string Column(const char* column, const char* mailbox = "200") {
    std::vector<std::string> rows =
        Rows(std::string("SELECT * FROM answer WHERE phone_int = '") + mailbox + "'", {column});
    return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
  }
  bool RecordingExists(const std::string& name) {
    struct stat st;
    return stat(RecordFile(name).c_str(), &st) == 0;
  }
};

TEST_F(Menus, MainMenuEndsAfterFivePassesWithoutAChoice) {
  // The five passes are time-out, 7, time-out, 9, time-out; key 1 comes too late. Wrong keys and
  // time-outs share one counter, but just the two wrong keys bring p_ab_invalidchoice.
  AnswerCallOutcome out = Owner({"timeout", "key 7", "timeout", "key 9", "timeout", "key 1"});
  const auto& e = out.events;
  EXPECT_TRUE(HasRun(e, {"p_ab_mainmenu", "@1000", "p_ab_hearorchangepin", "@200", "p_ab_press1", "@1000",
                         "p_ab_recordgreeting", "@200", "p_ab_press2", "@1000", "p_ab_relogin", "@200", "p_ab_press3",
                         "@1000", "p_ab_hangupifyouwant", "@1000", "GetKey 10000 0"}))
      << Joined(e);
  EXPECT_EQ(CountOf(e, "p_ab_mainmenu"), 5u);
  EXPECT_EQ(CountOf(e, "p_ab_invalidchoice"), 2u);
  EXPECT_TRUE(HasRun(e, {"GetKey 10000 0", "p_canthelpyou", "@500", "p_bye", "WaitPlayed", "HangUp"})) << Joined(e);
  EXPECT_EQ(e.back(), "HangUp");
}

TEST_F(Menus, ReloginAsksThePinAndWritesAnotherLoginRow) {
  Mailbox("300", "5555");
  Message("300", kAnswerTestNow - 100, "for300");
  AnswerCallOutcome out = Owner({"key 3", "keys 5555#", "key 0"});
  const auto& e = out.events;
  size_t relogin = IndexOf(e, "GetKey 10000 '3'");
  ASSERT_LT(relogin, e.size()) << Joined(e);
  // The PIN question must follow key 3 directly, with no greeting or introduction in between.
  EXPECT_EQ(e[relogin + 1], "p_ab_enter_pin");
  EXPECT_EQ(CountOf(e, "p_hello"), 1u);  // the greeting is not repeated
  // The attempt to play for300 is proof enough that mailbox 300 is now the active one, even though
  // the playback itself is refused. The search starts at the key press to leave out the first
  // login.
  EXPECT_LT(IndexOf(e, "for300.pcm (refused)", relogin), e.size()) << Joined(e);
  // Sorting by number fixes the order of the two login rows. The list stands in extra parentheses
  // because the macro would otherwise split it at its comma.
  EXPECT_EQ(Rows("SELECT * FROM [logfile] WHERE [result] = 'AB-Abfrage' ORDER BY [phone_local]", {"phone_local"}),
            (std::vector<std::string>{"200", "300"}));
}

TEST_F(Menus, PinMenuCounterStartsAgainAtOneAfterAChoice) {
  // '1' draws a new PIN and counts as a choice: four passes without one end the dialog.
  AnswerCallOutcome out = Owner({"key 1", "key 1", "timeout", "key 8", "timeout", "timeout", "key 0"});
  const auto& e = out.events;
  std::string pin = Column("pin");
  ASSERT_NE(pin, "4711");
  EXPECT_TRUE(HasRun(e, {"ClearKeys", "p_ab_yourpinis", "@500", "4", "@400", "7", "@400", "1", "@400", "1", "@400",
                         "p_ab_changepin", "@200", "p_ab_press1", "@1000", "p_ab_hearpinagain", "@200",
                         "p_ab_press2", "@1000", "p_ab_returntomain", "@200", "p_ab_press0", "@1000",
                         "GetKey 10000 '1'"}))
      << Joined(e);
  size_t newPin = IndexOf(e, "p_ab_yournewpinis");
  ASSERT_LT(newPin, e.size()) << Joined(e);
  // The PIN is spoken digit by digit. One event lies between the prompt and the first digit, which
  // must be that of the stored PIN.
  EXPECT_EQ(e[newPin + 2], std::string(1, pin[0]));
  EXPECT_EQ(CountOf(e, "p_ab_yournewpinis"), 1u);  // only in the pass right after the change
  // Five passes in total: the old PIN in the first, p_ab_yournewpinis in the second,
  // p_ab_yourpinis again in the last three.
  EXPECT_EQ(CountOf(e, "p_ab_yourpinis"), 4u);
  EXPECT_TRUE(HasRun(e, {"GetKey 10000 0", "p_canthelpyou", "@500", "p_bye", "WaitPlayed", "HangUp"})) << Joined(e);
  EXPECT_EQ(CountOf(e, "GetKey 10000 '0'"), 0u);
  EXPECT_EQ(e.back(), "HangUp");
}

TEST_F(Menus, PinMenuHearAgainAndBackToTheMainMenu) {
  AnswerCallOutcome out = Owner({"key 1", "key 2", "key 0", "timeout"});
  const auto& e = out.events;
  EXPECT_EQ(CountOf(e, "p_ab_yourpinis"), 2u) << Joined(e);
  EXPECT_TRUE(HasRun(e, {"GetKey 10000 '0'", "p_ab_mainmenu"})) << Joined(e);
  EXPECT_EQ(Column("pin"), "4711");
}

TEST_F(Menus, PinMenuSaysTheOldPinWhenNoNewOneCouldBeStored) {
  // Every attempt to store a PIN fails from the first one on. The menu must then go on speaking
  // 4711, the PIN that still opens the mailbox, rather than one that was drawn but not saved.
  HostDbInjectFault(HostDatabase(host), "UPDATE [answer] SET [pin]*", 0, -1);
  AnswerCallOutcome out = Owner({"key 1", "key 1", "key 0"});
  const auto& e = out.events;
  EXPECT_EQ(CountOf(e, "p_ab_yournewpinis"), 0u) << Joined(e);
  EXPECT_EQ(CountOf(e, "p_ab_yourpinis"), 2u) << Joined(e);
  EXPECT_TRUE(HasRun(e, {"GetKey 10000 '1'", "ClearKeys", "p_ab_yourpinis", "@500", "4", "@400", "7"})) << Joined(e);
  EXPECT_EQ(Column("pin"), "4711");
}

TEST_F(Menus, MailboxThatCannotBeReadAgainStillGetsItsOwnNewPin) {
  // The login reads the row; every later read of it fails.
  HostDbInjectFault(HostDatabase(host), "SELECT * FROM [answer] WHERE [phone_int] = *", 1, -1);
  // A mailbox with an empty number is the trap: if the failed read left the dialog with an empty
  // number, the new PIN would land in this row. It must keep 1111 while mailbox 200 gets the new
  // one.
  Mailbox("", "1111");
  AnswerCallOutcome out = Owner({"key 1", "key 1", "key 0"});
  EXPECT_EQ(CountOf(out.events, "p_ab_yournewpinis"), 1u) << Joined(out.events);
  EXPECT_NE(Column("pin"), "4711");
  EXPECT_EQ(Column("pin", ""), "1111");
}

TEST_F(Menus, GreetingIsKeptFromOneSecondAfterTrimming) {
  struct {
    const char* recording;
    bool kept;
  } cases[] = {
      {"record tone 3", true},
      {"record tone-ms 600", true},   // 0.6 s and half a second of margin
      {"record tone-ms 400", false},  // 0.9 s after trimming
      {"record tone 0", false},
  };
  for (auto& c : cases) {
    // Starting from 'old' tells two outcomes apart: a recording thrown away must empty the column,
    // not leave the earlier greeting in place. It also makes the menu open with
    // p_ab_changegreeting in each case.
    Sql("UPDATE [answer] SET [greeting] = 'old'");
    AnswerCallOutcome out = Owner({"key 2", "key 1", c.recording, "key 0"});
    const auto& e = out.events;
    EXPECT_TRUE(HasRun(e, {"p_ab_hearorchangegreeting", "@200"})) << c.recording;
    EXPECT_TRUE(HasRun(e, {"ClearKeys", "p_ab_changegreeting", "@200", "p_ab_press1", "@1000", "p_ab_heargreeting",
                           "@200", "p_ab_press2", "@1000", "p_ab_returntomain", "@200", "p_ab_press0", "@1000",
                           "GetKey 10000 '1'", "p_ab_saygreeting", "@500", "p_ab_msgbeep", "WaitPlayed",
                           "RecordStart /record/greeting_200.pcm", "RecordStop", "p_thankyou", "@500"}))
        << c.recording << "\n" << Joined(e);
    // Column and file must agree: a kept recording has both its name in the row and its file, a
    // rejected one neither.
    EXPECT_EQ(Column("greeting"), c.kept ? "greeting_200" : "") << c.recording;
    EXPECT_EQ(RecordingExists("greeting_200.pcm"), c.kept) << c.recording;
    EXPECT_EQ(CountOf(e, "p_ab_greetingwasrecorded"), c.kept ? 1u : 0u) << c.recording;
    // Back in the greeting menu, the choices follow the result.
    size_t after = IndexOf(e, "p_thankyou");
    // Searched from p_thankyou on, because p_ab_changegreeting was already played before the
    // recording. With no greeting left the menu offers to record one instead.
    EXPECT_LT(IndexOf(e, c.kept ? "p_ab_changegreeting" : "p_ab_recordgreeting2", after), e.size()) << c.recording;
  }
}

TEST_F(Menus, GreetingRecordingWithoutStartLimitStopsAtOnce) {
  // Zero and -2 reach the recorder unchanged as limits; -1 would not do here, as it counts as a
  // missing setting and brings the default of 8.
  for (const char* limit : {"0", "-2"}) {
    Sql("DELETE FROM [config] WHERE [label] = 'answerphone_timeout'");
    Setting("answerphone_timeout", limit);
    // The host's transcript goes on across calls, so the loop below starts where this call's lines
    // begin.
    size_t seen = HostTranscript(host).size();
    AnswerCallOutcome out = Owner({"key 2", "key 1", "record tone 0", "key 0"});
    EXPECT_TRUE(HasRun(out.events, {"RecordStart /record/greeting_200.pcm", "RecordStop"})) << Joined(out.events);
    EXPECT_EQ(Column("greeting"), "");
    EXPECT_FALSE(RecordingExists("greeting_200.pcm"));
    // No round of the silence wait ran (the host's line gives the recording's length).
    std::vector<std::string> transcript = HostTranscript(host);
    for (size_t i = seen; i < transcript.size(); ++i) {
      size_t at = transcript[i].find("RecordStop /");
      if (at == std::string::npos) continue;
      size_t open = transcript[i].find(" (", at);
      ASSERT_NE(open, std::string::npos);
      // Reads the number right after " (" in the RecordStop line; stol stops at the first
      // character that is not a digit. It must stay below 1000.
      EXPECT_LT(std::stol(transcript[i].substr(open + 2)), 1000) << transcript[i];
    }
  }
}

TEST_F(Menus, GreetingIsHeardWithItsExtension) {
  // After recording, key 2 plays the greeting. Key 5 is taken by the GetKey 0 that follows the
  // playback and is then cleared, so the menu begins again without treating it as a choice.
  AnswerCallOutcome out = Owner({"key 2", "key 1", "record tone 3", "key 2", "key 5", "key 0", "key 0"});
  const auto& e = out.events;
  EXPECT_TRUE(HasRun(e, {"GetKey 10000 '2'", "p_ab_playgreeting", "@500", "greeting_200.pcm", "@1000",
                         "GetKey 0 '5'", "ClearKeys", "p_ab_changegreeting"}))
      << Joined(e);
}

TEST_F(Menus, GreetingMenuEndsAfterFivePassesWithoutAChoice) {
  // '2' without a greeting is no choice.
  AnswerCallOutcome out = Owner({"key 2", "key 2", "timeout", "key 9", "timeout", "timeout", "key 0"});
  const auto& e = out.events;
  EXPECT_EQ(CountOf(e, "p_ab_recordgreeting2"), 5u) << Joined(e);
  EXPECT_EQ(CountOf(e, "p_ab_invalidchoice"), 2u) << Joined(e);
  EXPECT_EQ(e.back(), "HangUp");
  EXPECT_EQ(CountOf(e, "p_ab_playgreeting"), 0u);
}

TEST_F(Menus, GreetingFileNameOfAnUnsafeNumberStaysInTheRecordFolder) {
  Contact("u2", "c2", "+49/30", "Fremd");
  AnswerCallOutcome out = Run({"key 2", "key 1", "record tone 3", "key 0"}, "999", "+49/30");
  // In the file name '+' becomes 'p' and '/' becomes 's', so +49/30 gives greeting_p49s30; a slash
  // left in would point into a subfolder. The mailbox row keeps the number as it was dialled,
  // hence the lookup by +49/30 below.
  EXPECT_TRUE(HasRun(out.events, {"RecordStart /record/greeting_p49s30.pcm"})) << Joined(out.events);
  EXPECT_EQ(Column("greeting", "+49/30"), "greeting_p49s30");
  EXPECT_TRUE(RecordingExists("greeting_p49s30.pcm"));
}

TEST_F(Menus, OwnGreetingRecordedHereIsPlayedToCallers) {
  // Both dialogs run on the same host, so the row and the file left by the owner's call are what
  // the next caller gets to hear.
  Owner({"key 2", "key 1", "record tone 3", "key 0"});
  AnswerCallOutcome caller = Run({"timeout", "record tone 3"});
  EXPECT_TRUE(HasRun(caller.events, {"@700", "greeting_200", "GetKey 0 0"})) << Joined(caller.events);
}

}  // namespace
