// The real mervola.zrd loaded by the stand-in host: a registered caller with callback
// on is to be called back, and an incoming call is put through, with its row, its log
// line and the host's checks of the record and the cursors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/framework/module_frame.h"
#include "tests/dialog/mervola/support/mervola_fixture.h"

namespace {

TEST_F(MervolaTest, TheModuleFileCallsBackAndPutsThrough) {
  UseModuleFile(ORVA_MODULE_DIR);
  Sql("INSERT INTO mervola VALUES ('0301', '', '1', 'yes', 'yes', '', '', '');"
      "INSERT INTO mervola VALUES ('0302', '', '', 'yes', 'yes', '', '', '');");

  MervolaRun callBack = Run(MakeCall("0301", "100", {}));
  EXPECT_EQ(callBack.result.displayName, "TELMORA Mervola");
  EXPECT_EQ(callBack.result.info, 0x0002061B);
  EXPECT_EQ(callBack.result.startRequestAnswer, StartRequestCallBack);
  EXPECT_FALSE(callBack.result.started);

  HostCall call = MakeCall("0302", "100", {"connect ok"});
  call.presentedNumber = "remote";
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  EXPECT_EQ(run.result.startRequestAnswer, StartRequestTake);
  EXPECT_GE(FindRun(run.played, {"@700", "p_hello_callthrough", "@1000", "p_enter_phone", "@500", "p_callback_on",
                                 "0", "4", "0", "1", "p_connecting", "@500"}),
            0);
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
  EXPECT_EQ(run.result.presentedNumber, "0302");
  EXPECT_TRUE(Contains(run.log, "Line1: Callthrough from 0302 to 0401"));
  EXPECT_EQ(LogRows(), std::vector<std::string>{"0401|Mervola (eingehend)"});
  EXPECT_EQ(Rows("SELECT * FROM mervola WHERE phone_remote = '0302'", {"phone_last"}),
            std::vector<std::string>{"0401"});
}

}  // namespace
