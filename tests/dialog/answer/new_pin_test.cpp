// Drawing a new PIN: below 100000 as a plain decimal, never one that another mailbox
// holds, and a bounded number of attempts when the database keeps refusing it, after
// which the old PIN stays. PINs never reach the log.
#include <gtest/gtest.h>

#include <string>

#include "dialog/answer/answer_dialog.h"
#include "platform/clock.h"
#include "tests/dialog/answer/support/answer_host.h"

namespace {

// A module that runs NewPin once for mailbox 200.
int32_t gNewPinResult = -1;
MailboxRecord gRecord;

const char* NewPinGetInfo(int32_t* info) {
  if (info) *info = 0;
  return "newpin";
}
int32_t NewPinStartRequest(DialogContext*) { return 0; }
int32_t NewPinStart(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, DialogInterfaceVersion, static_cast<int32_t>(sizeof(DialogContext)));
  MailboxLookup(ctx, &gRecord, "200");
  gNewPinResult = NewPin(ctx, &gRecord);
  return 0;
}

class NewPinTest : public AnswerHostTest {
 protected:
  void SetUp() override {
    AnswerHostTest::SetUp();
    HostAddLinkedModule(host, "newpin.zrd", NewPinGetInfo, NewPinStartRequest, NewPinStart);
    Mailbox("200", "4711");
  }
  AnswerCallOutcome RunNewPin() {
    HostCall call;
    call.module = "newpin.zrd";
    AnswerCallOutcome outcome;
    ModuleTestLogMark(&t);
    outcome.result = ModuleTestRun(&t, call);
    outcome.log = ModuleTestLogLines(&t);
    return outcome;
  }
  std::string StoredPin() {
    std::vector<std::string> rows = Rows("SELECT * FROM [answer] WHERE [phone_int] = '200'", {"pin"});
    return rows.size() == 1 ? rows[0] : "";
  }
  // The PINs that UPDATE statements tried, from the host's statement journal.
  std::vector<std::string> TriedPins() {
    std::vector<std::string> pins;
    const std::string marker = "UPDATE [answer] SET [pin] = '";
    for (const std::string& line : HostDbJournal(HostDatabase(host))) {
      size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      size_t from = at + marker.size();
      pins.push_back(line.substr(from, line.find('\'', from) - from));
    }
    return pins;
  }
};

TEST_F(NewPinTest, DrawsFromTheRandomSeamAndWritesRecordAndTable) {
  PlatformSetRandomSeed(1234);
  std::string expected = std::to_string(PlatformRandom32() % 100000);
  PlatformSetRandomSeed(1234);
  RunNewPin();
  EXPECT_EQ(gNewPinResult, 1);
  EXPECT_EQ(std::string(gRecord.pin), expected);
  EXPECT_EQ(StoredPin(), expected);
}

TEST_F(NewPinTest, PinOfAnotherMailboxIsDrawnAgain) {
  PlatformSetRandomSeed(99);
  std::string first = std::to_string(PlatformRandom32() % 100000);
  std::string second = std::to_string(PlatformRandom32() % 100000);
  ASSERT_NE(first, second);
  Mailbox("300", first.c_str());
  PlatformSetRandomSeed(99);
  RunNewPin();
  EXPECT_EQ(gNewPinResult, 1);
  EXPECT_EQ(StoredPin(), second);
  EXPECT_EQ(TriedPins(), std::vector<std::string>{second});
}

TEST_F(NewPinTest, RefusedUpdatesGiveUpAndKeepTheOldPin) {
  // A fixed draw: an unseeded one may draw the mailbox number itself as a PIN, which
  // the log names in its own right.
  PlatformSetRandomSeed(4242);
  HostDbInjectFault(HostDatabase(host), "UPDATE [answer] SET [pin]*", 0, -1);
  AnswerCallOutcome out = RunNewPin();
  EXPECT_EQ(gNewPinResult, 0);
  EXPECT_EQ(std::string(gRecord.pin), "4711");
  EXPECT_EQ(StoredPin(), "4711");
  std::vector<std::string> tried = TriedPins();
  EXPECT_EQ(tried.size(), 100u);
  size_t gaveUp = 0;
  for (const std::string& line : out.log) {
    gaveUp += line.find("error: no new PIN stored for mailbox '200' after 100 attempts") != std::string::npos;
    for (const std::string& pin : tried) {
      EXPECT_EQ(line.find("'" + pin + "'"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(gaveUp, 1u);
}

}  // namespace
