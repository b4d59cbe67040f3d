// Which incoming calls the module wants to call back instead of taking them: only a
// caller whose own row has callback on, may be called back and whose number its
// permissions allow.
#include <gtest/gtest.h>

#include <string>

#include "dialog/framework/module_frame.h"
#include "tests/dialog/mervola/support/mervola_fixture.h"

namespace {

struct RequestCase {
  const char* name;
  const char* caller;
  const char* row;  // the columns after phone_remote of the caller's own row; NULL: none
  int32_t answer;
};

TEST_F(MervolaTest, StartRequestCallsBackOnlyRegisteredCallersWithCallbackOn) {
  Sql("INSERT INTO mervola VALUES ('*', '', '1', 'yes', 'yes', 'yes', 'yes', 'yes');"
      "INSERT INTO mervola VALUES ('', '', '1', 'yes', 'yes', 'yes', 'yes', 'yes');");
  const RequestCase cases[] = {
      {"callback on", "0301", "'', '1', 'yes', 'yes', '', '', ''", StartRequestCallBack},
      {"callback as yes", "0301", "'', 'YES', 'yes', 'yes', '', '', ''", StartRequestCallBack},
      {"internal number", "301", "'', '1', 'yes', '', '', '', ''", StartRequestCallBack},
      {"callback not allowed", "0301", "'', '1', '', 'yes', '', '', ''", StartRequestTake},
      {"number refused", "00049301", "'', '1', 'yes', 'yes', '', '', ''", StartRequestTake},
      // A caller number with an open '*' or '#' behind the prefix is not called back,
      // whatever the row's rights.
      {"open star", "0*110", "'', '1', 'yes', 'yes', 'yes', 'yes', 'yes'", StartRequestTake},
      {"open hash", "0#0900123", "'', '1', 'yes', 'yes', 'yes', 'yes', 'yes'", StartRequestTake},
      {"no outside line", "0301", "'', '1', 'yes', '', '', '', ''", StartRequestTake},
      {"callback off", "0301", "'', '', 'yes', 'yes', '', '', ''", StartRequestTake},
      {"redirect", "0301", "'0402', '2', 'yes', 'yes', '', '', ''", StartRequestTake},
      {"no own row", "0301", nullptr, StartRequestTake},  // the template's callback does not count
      {"no number", "", nullptr, StartRequestTake},
      {"template key", "*", nullptr, StartRequestTake},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM mervola WHERE phone_remote IN ('0301', '00049301', '301', '0*110', '0#0900123')");
    if (c.row) Sql(std::string("INSERT INTO mervola VALUES ('") + c.caller + "', " + c.row + ")");
    HostCall call = MakeCall(c.caller, "100", {"hangup"});
    MervolaRun run = Run(call);
    EXPECT_EQ(run.result.startRequestAnswer, c.answer);
    EXPECT_EQ(run.result.started, c.answer == StartRequestTake);
  }
}

}  // namespace
