// The built dorimex.zrd loaded by the stand-in host on the real clock: a direct send,
// the request dump, a queued job that the real queue dispatcher (sodramel.zrd) hands
// back to it through the host, and the refusals of a request without a login, of a
// number written with separators and of a queue without its spool folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "standins/host/host_internal.h"
#include "tests/dialog/dorimex/support/dorimex_fixture.h"

namespace {

// Each test fills in a request, has the host run the module built under ORVA_MODULE_DIR with it,
// and then looks at what the run left behind: the status, the log, the rows of sodramel and
// dorimex, and the files in the host's sent folder. The constructor sets realModuleDir, so the
// folder is known before SetUp or a test body runs. The queue test needs two runs in order, first
// the request that fills the queue, then a dispatcher pass that works it off.
class DorimexE2eTest : public DorimexTest {
 protected:
  DorimexE2eTest() { realModuleDir = ORVA_MODULE_DIR; }
};

TEST_F(DorimexE2eTest, DirectSendIsJournaledAndMailed) {
  DorimexRun run = RunRequest(NewRequest(), TiffDocument(), {"sendfax ok"});
  EXPECT_EQ(run.result.displayName, "TELMORA Faxversand");
  EXPECT_EQ(run.result.status, 200);
  EXPECT_TRUE(HasLine(run.log, "Job1: fax send OK (to 0301234567)"));
  EXPECT_EQ(Rows("SELECT userid, phone_remote FROM dorimex", {"userid", "phone_remote"}),
            (std::vector<std::string>{"u-anna|0301234567"}));
  EXPECT_EQ(run.mails.size(), 1u);
  EXPECT_EQ(Files(hostOut + "/sent").size(), 1u);
}

TEST_F(DorimexE2eTest, RequestDump) {
  JobRequest request = NewRequest();
  StrLCopy(request.targetId, "info", sizeof request.targetId);
  DorimexRun run = RunRequest(request, "");
  EXPECT_EQ(run.result.status, 200);
  EXPECT_TRUE(HasLine(run.log, "#target id: info"));
  for (const std::string& line : run.log) EXPECT_EQ(line.find("Geheim1"), std::string::npos);
}

TEST_F(DorimexE2eTest, QueuedJobIsSentWhenTheDispatcherHandsItBack) {
  JobRequest request = NewRequest();
  // 0x20 asks for the queue and 0x02 for the result mail. The answer is 210 instead of 200, and
  // the row waits with status 0 and no attempt counted.
  request.options = 0x22;
  request.RepeatMax = 3;
  DorimexRun queued = RunRequest(request, TiffDocument(), AllFormats());
  ASSERT_EQ(queued.result.status, 210);
  EXPECT_EQ(Rows("SELECT status, repeat_count FROM sodramel", {"status", "repeat_count"}),
            (std::vector<std::string>{"0|0"}));

  // A dialog started on the dispatcher's behalf takes its script from the host's configuration,
  // not from RunRequest, so the line must be in place before the pass runs.
  host->config.startedScript = HostScript();
  std::string error;
  ASSERT_EQ(HostScriptAddLine(&host->config.startedScript, "sendfax ok", dir, &error), 1) << error;
  HostCall pass;
  pass.module = "sodramel.zrd";
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(host, pass, &result), 1);
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  // The job handed back runs as a dialog of its own, so its rows and files are read only after
  // this wait.
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(host);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(started[0].findings.empty()) << started[0].findings[0];
  EXPECT_EQ(started[0].status, 200);
  // 268435457 is 0x10000001: the low part counts the one attempt, and bit 28 is set along with the
  // final status.
  EXPECT_EQ(Rows("SELECT status, repeat_count, nexttry FROM sodramel", {"status", "repeat_count", "nexttry"}),
            (std::vector<std::string>{"200|268435457|<null>"}));
  std::string filename = Rows("SELECT filename FROM sodramel", {"filename"})[0];
  EXPECT_EQ(Rows("SELECT record FROM dorimex", {"record"}), (std::vector<std::string>{filename}));
  std::vector<std::string> sent = Files(hostOut + "/sent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ReadFile(hostOut + "/sent/" + sent[0]).substr(0, 4), "Sfff");
}

TEST_F(DorimexE2eTest, RequestWithoutLoginIsRefused) {
  // This account has an empty login, so a plain lookup by the request's empty user name would find
  // it. The 401 shows that it is not taken.
  AddAccount("u-nologin", "ohne Login", "", "");
  JobRequest request = NewRequest();
  StrLCopy(request.user, "", sizeof request.user);
  StrLCopy(request.pass, "", sizeof request.pass);
  DorimexRun run = RunRequest(request, TiffDocument(), {"sendfax ok"});
  EXPECT_EQ(run.result.status, 401);
  EXPECT_TRUE(HasLine(run.log, "Job1: user <> not found"));
  EXPECT_TRUE(Files(hostOut + "/sent").empty());
  EXPECT_TRUE(Rows("SELECT userid FROM dorimex", {"userid"}).empty());
}

TEST_F(DorimexE2eTest, NumberWithSeparatorsIsJudgedOnItsDigits) {
  for (const char* target : {"000900123", "0 0900123"}) {
    JobRequest request = NewRequest();
    StrLCopy(request.targetId, target, sizeof request.targetId);
    DorimexRun run = RunRequest(request, TiffDocument(), {"sendfax ok"});
    EXPECT_EQ(run.result.status, 403) << target;
  }
  EXPECT_TRUE(Files(hostOut + "/sent").empty());
}

TEST_F(DorimexE2eTest, QueueWithoutSpoolFolderInsertsNothing) {
  ConfigureSpool(false);
  JobRequest request = NewRequest();
  request.options = 0x22;
  DorimexRun run = RunRequest(request, TiffDocument(), AllFormats());
  EXPECT_EQ(run.result.status, 611);
  EXPECT_TRUE(Rows("SELECT guid FROM sodramel", {"guid"}).empty());
}

}  // namespace
