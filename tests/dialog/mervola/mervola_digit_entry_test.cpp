// Key entry of the call-through dialog: digits echoed, '*' starting over, '#' ending,
// the announcement repeated after each silent wait and the end after four of them in a
// row, the bound of the target, and a caller who hangs up while entering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dialog/mervola/support/mervola_fixture.h"

namespace {

// Plays scripted keys, silences and a hang-up into the dialog's number entry and compares what was
// played and which events followed. Caller 0301 gets its own row before each test, so no PIN is
// asked and the first keys read are already the target. The played list holds prompts and echoed
// digits; the events also show keys, waits and host calls, which is where order is checked.
class MervolaDigitEntryTest : public MervolaTest {
 protected:
  void SetUp() override {
    MervolaTest::SetUp();
    Sql("INSERT INTO mervola VALUES ('0301', '', '', '', 'yes', '', '', '');");
  }
};

TEST_F(MervolaDigitEntryTest, DigitsAreEchoedAndStarStartsOver) {
  HostCall call = MakeCall("0301", "100", {"connect ok"});
  AddKeys(&call, "12*0401");
  MervolaRun run = Run(call);
  EXPECT_GE(FindRun(run.played, {"p_enter_phone", "1", "2", "p_nr_cleared", "0", "4", "0", "1", "p_connecting"}), 0);
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
  // After '#': everything played, keys dropped, then the pause.
  EXPECT_GE(FindRun(run.events, {"key #", "WaitPlayed", "ClearKeys", "p_connecting"}), 0);
}

TEST_F(MervolaDigitEntryTest, FourSilentWaitsInARowEndTheDialog) {
  // The fifth step, "key 5", must stay unread, because the fourth silence already ends the dialog.
  HostCall call = MakeCall("0301", "100", {"timeout", "timeout", "timeout", "timeout", "key 5"});
  MervolaRun run = Run(call);
  std::vector<std::string> ending = {"p_enter_phone", "no key", "p_canthelpyou", "@500", "p_bye", "@1000",
                                     "WaitPlayed", "HangUp", "Start returned 0"};
  EXPECT_EQ(std::vector<std::string>(run.events.end() - static_cast<long>(ending.size()), run.events.end()), ending);
  // One announcement before each wait and none after the last.
  EXPECT_EQ(std::count(run.played.begin(), run.played.end(), "p_enter_phone"), 4);
  EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "no key"), 4);
}

TEST_F(MervolaDigitEntryTest, AKeyStartsTheCountOfSilentWaitsAgain) {
  HostCall call = MakeCall("0301", "100", {"timeout", "timeout", "timeout", "key 0", "timeout", "timeout", "timeout",
                                           "keys 401#", "connect ok"});
  MervolaRun run = Run(call);
  EXPECT_FALSE(Contains(run.events, "HangUp"));
  // The first announcement plus one after each of the six silences. Without the reset by key 0,
  // the fourth silence would have ended the call.
  EXPECT_EQ(std::count(run.played.begin(), run.played.end(), "p_enter_phone"), 7);
  // The 0 typed before the later silences is kept and joined with 401.
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
}

TEST_F(MervolaDigitEntryTest, ATargetKeepsItsFirst127Keys) {
  HostCall call = MakeCall("0301", "100", {"connect ok"});
  std::string keys = "0" + std::string(140, '4');
  AddKeys(&call, keys);
  MervolaRun run = Run(call);
  // 141 keys are typed; the target is the 0 and the first 126 fours.
  EXPECT_TRUE(Contains(run.events, "Connect " + keys.substr(0, 127) + " 20 ok"));
  EXPECT_EQ(std::count(run.played.begin(), run.played.end(), "4"), 140);  // every key is echoed
}

TEST_F(MervolaDigitEntryTest, ACallerHangingUpWhileEnteringEndsTheDialog) {
  HostCall call = MakeCall("0301", "100", {"keys 04", "hangup", "connect ok"});
  MervolaRun run = Run(call);
  // The hang-up also shows as "no key", but unlike a silence it brings no new announcement, and no
  // connection is tried.
  std::vector<std::string> ending = {"key 4", "4", "the caller hangs up", "no key", "WaitPlayed", "ClearKeys",
                                     "Start returned 0"};
  EXPECT_EQ(std::vector<std::string>(run.events.end() - static_cast<long>(ending.size()), run.events.end()), ending);
  // The unfinished entry 04 isn't logged as a target.
  EXPECT_EQ(LogRows(), std::vector<std::string>{"|Mervola (eingehend)"});
}

}  // namespace
