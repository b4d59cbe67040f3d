// The real sodramel.zrd loaded by the stand-in host in real time: one pass hands the
// due job to the send module (a fake registered under its file name) and leaves the
// job that is not due yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dialog/module_support/module_test_host.h"
#include "tests/dialog/sodramel/support/fake_send_module.h"

namespace {

TEST(SodramelE2e, DueJobIsHandedToTheSendModule) {
  ModuleTestHost t;
  ModuleTestOpen(&t, "[spool]\nfax.out=%DIR%/in/\n", false, ORVA_MODULE_DIR);
  FakeSendModuleInstall(t.host);
  ModuleTestSql(&t,
                "INSERT INTO sodramel (guid, status, options, filename, target, auth_type, userid, clientip, "
                "nexttry, repeat_count) VALUES ('due', 603, 130, 'f1', '0401', 1, 'max', '10.0.0.9', "
                "'01.01.2020 00:00:00', 1), ('later', 0, 2, 'f2', '0402', 1, 'max', NULL, '01.01.2037 00:00:00', 0);");
  HostCall call;
  call.module = "sodramel.zrd";
  call.lineName = "Queue";
  call.callType = 0;
  HostDialogResult result = ModuleTestRun(&t, call);
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  EXPECT_EQ(result.displayName, "TELMORA Faxwarteschlange");
  std::vector<SentJob> jobs = FakeSendModuleJobs(t.host);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].lineName, "job-10.0.0.9");
  EXPECT_STREQ(jobs[0].request.guid, "due");
  EXPECT_STREQ(jobs[0].request.targetId, "0401");
  EXPECT_EQ(jobs[0].request.options, 0x102u);
  EXPECT_EQ(jobs[0].request.RepeatCount, 1u);
  ModuleTestClose(&t);
}

}  // namespace
