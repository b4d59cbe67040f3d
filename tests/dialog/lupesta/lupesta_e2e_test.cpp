// The real lupesta.zrd loaded by the stand-in host in real time: a forwarded fax is
// taken, received until the call ends and stored for its contact under the spool
// folder, and a call for nobody is declined.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/common/support/folder_files.h"
#include "tests/dialog/module_support/module_test_host.h"

namespace {

TEST(LupestaE2e, ForwardedFaxIsStoredForItsContact) {
  ModuleTestHost t;
  ModuleTestOpen(&t, "[spool]\nfax.in=%DIR%/in/\n", false, ORVA_MODULE_DIR);
  ModuleTestSql(&t,
                "INSERT INTO contact (userid, contactid, phone_int, phone_fax, email, used) "
                "VALUES ('ua', 'A', '0302', '0301', '', 'yes');");
  FILE* pdf = fopen((t.dir + "/fax.pdf").c_str(), "wb");
  ASSERT_NE(pdf, nullptr);
  fputs("%PDF-1.4 page", pdf);
  fclose(pdf);

  HostCall call;
  call.module = "lupesta.zrd";
  call.lineName = "Fax1";
  call.callType = CallTypeFax;
  call.calledNumber = "0999";
  call.redirectingNumber = "0301";
  call.callerNumber = "0309";
  call.faxHandle = 5;
  call.endCause = 0x3490;
  call.script.faxFiles[1] = t.dir + "/fax.pdf";
  ModuleTestScript(&call.script, {"abort after 1200"});
  HostDialogResult result = ModuleTestRun(&t, call);
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  EXPECT_EQ(result.displayName, "TELMORA Faxempfang");
  EXPECT_EQ(result.startRequestAnswer, 0);
  EXPECT_GT(result.aliveTime, 0);
  EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM logfile", {"userid", "phone_local", "phone_remote", "rec_ext"}),
            std::vector<std::string>{"ua|0301|0309|pdf"});
  std::vector<std::string> files = FolderFiles(t.dir + "/in");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("(0309).pdf"), std::string::npos) << files[0];

  call.redirectingNumber = "0888";
  ModuleTestLogMark(&t);
  result = ModuleTestRun(&t, call);
  EXPECT_EQ(result.startRequestAnswer, 1);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(ModuleTestLogLines(&t), std::vector<std::string>{"Fax1: no matching phone or fax number"});
  ModuleTestClose(&t);
}

}  // namespace
