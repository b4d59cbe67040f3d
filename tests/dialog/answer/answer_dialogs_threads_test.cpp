// Two voice mailbox dialogs at once, each on its own host thread with its own host and
// database: one owner draws a new PIN while the other records a greeting. Each dialog
// keeps to its own record, stack and rows; they share only the recorder settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "dialog/framework/module_frame.h"
#include "tests/dialog/answer/support/answer_host.h"

namespace {

// The functions are linked straight into the host under the name answer.zrd, so both dialogs run
// the same code in one process, and the same globals. Contact and mailbox get the same number,
// which lets the owner log in by calling number without a PIN. The ids 'u' and 'c' can repeat
// because each host has its own database.
void OpenOwnerHost(ModuleTestHost* t, const char* number, const char* pin, bool virtualClock) {
  ModuleTestOpen(t, kAnswerTestProfile, virtualClock);
  ASSERT_NE(t->host, nullptr);
  HostAddLinkedModule(t->host, "answer.zrd", GetInfo, StartRequest, Start);
  AnswerSeedPrompts(t);
  ModuleTestSql(t, std::string("INSERT INTO [contact] ([userid], [contactid], [phone_int], [used]) VALUES ('u', 'c', '") +
                       number + "', 'yes');" + "INSERT INTO [answer] VALUES ('" + number + "', '" + pin +
                       "', '', '', '', '');");
}

HostCall OwnerCall(const char* number, std::initializer_list<const char*> script) {
  HostCall call;
  call.module = "answer.zrd";
  call.calledNumber = "999";
  call.callerNumber = number;
  ModuleTestScript(&call.script, script);
  return call;
}

TEST(AnswerDialogs, TwoOwnersAtOnceKeepToTheirOwnMailboxes) {
  ModuleTestHost pinHost, greetingHost;
  OpenOwnerHost(&pinHost, "200", "4711", true);
  OpenOwnerHost(&greetingHost, "300", "5555", false);  // the virtual clock is on for both
  // Key 1 opens the PIN menu, the second key 1 draws a new PIN, key 0 goes back to the main menu.
  HostCall pinCall = OwnerCall("200", {"key 1", "key 1", "key 0"});
  // Key 2 opens the greeting menu, key 1 records, and three seconds of tone are long enough for
  // the greeting to be kept.
  HostCall greetingCall = OwnerCall("300", {"key 2", "key 1", "record tone 3", "key 0"});

  HostDialogResult pinResult, greetingResult;
  std::thread pinThread([&] { HostRunDialog(pinHost.host, pinCall, &pinResult); });
  std::thread greetingThread([&] { HostRunDialog(greetingHost.host, greetingCall, &greetingResult); });
  // Each thread writes its own result object, and both are joined before anything is read, so the
  // checks need no lock.
  pinThread.join();
  greetingThread.join();

  EXPECT_TRUE(pinResult.findings.empty()) << pinResult.findings[0];
  EXPECT_TRUE(greetingResult.findings.empty()) << greetingResult.findings[0];
  std::vector<std::string> pinRows = ModuleTestRows(&pinHost, "SELECT * FROM [answer]", {"phone_int", "greeting"});
  // Columns are joined with '|': "200|" is mailbox 200 with an empty greeting, so the other
  // dialog's recording left no trace here.
  EXPECT_EQ(pinRows, std::vector<std::string>{"200|"});
  EXPECT_NE(ModuleTestRows(&pinHost, "SELECT * FROM [answer]", {"pin"}), std::vector<std::string>{"4711"});
  EXPECT_EQ(ModuleTestRows(&greetingHost, "SELECT * FROM [answer]", {"phone_int", "pin", "greeting"}),
            std::vector<std::string>{"300|5555|greeting_300"});
  struct stat st;
  EXPECT_EQ(stat((greetingHost.dir + "/record/greeting_300.pcm").c_str(), &st), 0);

  std::vector<std::string> pinEvents = AnswerEvents(&pinHost, pinResult.dialogId);
  std::vector<std::string> greetingEvents = AnswerEvents(&greetingHost, greetingResult.dialogId);
  EXPECT_EQ(CountOf(pinEvents, "p_ab_yournewpinis"), 1u) << Joined(pinEvents);
  // A prompt of the other owner's menu here would mean that the two dialogs had mixed their state.
  EXPECT_EQ(CountOf(pinEvents, "p_ab_saygreeting"), 0u);
  EXPECT_EQ(CountOf(greetingEvents, "p_ab_greetingwasrecorded"), 1u) << Joined(greetingEvents);
  EXPECT_EQ(CountOf(greetingEvents, "p_ab_yourpinis"), 0u);

  ModuleTestClose(&greetingHost);
  ModuleTestClose(&pinHost);
}

}  // namespace
