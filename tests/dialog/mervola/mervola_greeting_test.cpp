// The opening of the call-through dialog: an incoming call against the callback the
// host places (greeting, row text, log line kind, pauses), a callback nobody answers,
// and the settings that reach the host's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dialog/mervola/support/mervola_fixture.h"

namespace {

// Compares the two ways the dialog can begin, an incoming call it takes and a callback it dials
// itself, and checks that settings reach the host. Before each test both the template and caller
// 0301 get a row, so the caller is known and goes straight to the target entry. A run's played
// list shows the greeting, its events show the dialling, and its elapsed time adds up the dialog's
// pauses.
class MervolaGreetingTest : public MervolaTest {
 protected:
  void SetUp() override {
    MervolaTest::SetUp();
    Sql("INSERT INTO mervola VALUES ('*', '', '', '', 'yes', 'yes', 'yes', 'yes');"
        "INSERT INTO mervola VALUES ('0301', '', '', '', 'yes', 'yes', 'yes', 'yes');");
  }
};

struct KindCase {
  bool callBack;
  std::vector<std::string> opening;  // the first items played
  const char* logLine;
  const char* rowText;
  uint64_t elapsedMs;  // the dialog's pauses
};

TEST_F(MervolaGreetingTest, IncomingCallAndCallbackDialogSpeakAndLogTheirKind) {
  const KindCase cases[] = {
      {false, {"@700", "p_hello_callthrough", "@1000", "p_enter_phone"}, "Line1: Callthrough from 0301 to 0401",
       "Mervola (eingehend)", 1500 + 2000},
      {true, {"@1500", "p_hello_callback", "@1000", "p_enter_phone"}, "Line1: Callback from 0301 to 0401",
       "Mervola (ausgehend)", 5000 + 1500 + 2000},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.rowText);
    // The second case would otherwise find the row of the first as well.
    Sql("DELETE FROM logfile");
    // Both cases get the same script; the incoming call makes no dial, so "dial answered" matters
    // to the callback only.
    HostCall call = MakeCall("0301", "100", {"dial answered", "connect ok"}, c.callBack);
    AddKeys(&call, "0401");
    MervolaRun run = Run(call);
    // Stops the test if too little was played, since the next line reads four items without
    // checking.
    ASSERT_GE(run.played.size(), c.opening.size());
    EXPECT_EQ(std::vector<std::string>(run.played.begin(), run.played.begin() + 4), c.opening);
    EXPECT_EQ(Contains(run.events, "Dial 0301 ok"), c.callBack);
    // StartRequest is expected for the incoming call only; a callback begins without it.
    EXPECT_EQ(Contains(run.events, "StartRequest -> 0"), !c.callBack);
    EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
    EXPECT_TRUE(Contains(run.log, c.logLine));
    EXPECT_EQ(LogRows(), std::vector<std::string>{std::string("0401|") + c.rowText});
    EXPECT_EQ(run.elapsedMs, c.elapsedMs);
  }
}

TEST_F(MervolaGreetingTest, CallbackNobodyAnswersLeavesOneRowAndSaysNothing) {
  HostCall call = MakeCall("0301", "100", {"dial fail 0x3490", "dial fail 0x3490", "dial fail 0x3491"}, true);
  MervolaRun run = Run(call);
  EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "Dial 0301 failed"), 3);
  EXPECT_TRUE(run.played.empty());
  EXPECT_FALSE(Contains(run.events, "HangUp"));
  EXPECT_EQ(LogRows(), std::vector<std::string>{"|Mervola (ausgehend): R\xFC" "ckruf fehlgeschlagen"});
  // 5000 ms before the first dial and 10000 after each failed one, the third included: 35000 in
  // all.
  EXPECT_EQ(run.elapsedMs, 5000u + 3 * 10000u);
}

TEST_F(MervolaGreetingTest, CallbackAnsweredAtTheSecondDialGoesOn) {
  HostCall call = MakeCall("0301", "100", {"dial fail 0x3490", "dial ok", "connect ok"}, true);
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  EXPECT_EQ(FindRun(run.events, {"Dial 0301 failed", "Dial 0301 ok", "@1500", "p_hello_callback"}) >= 0, true);
  EXPECT_EQ(LogRows(), std::vector<std::string>{"0401|Mervola (ausgehend)"});
  // One failed dial costs one pause of 10000 ms, so the total is 18500.
  EXPECT_EQ(run.elapsedMs, 5000u + 10000u + 1500u + 2000u);
}

TEST_F(MervolaGreetingTest, VolumeAndConnectTimeoutComeFromTheSettings) {
  Config("prompt_volume", "80");
  Config("connsetup_timeout", "35");
  HostCall call = MakeCall("0301", "100", {"connect ok"});
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  // Comparing positions pins the order: the interface is declared and the volume set directly
  // after Start, before anything is played.
  EXPECT_EQ(FindRun(run.events, {"DeclareInterface 25 " + std::to_string(sizeof(DialogContext)), "SetVolume 80"}),
            FindRun(run.events, {"Start"}) + 1);
  // The other tests, which leave this setting out, connect with 20.
  EXPECT_TRUE(Contains(run.events, "Connect 0401 35 ok"));
}

}  // namespace
