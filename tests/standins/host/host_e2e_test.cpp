// The host drives real module files: the probe module's clean and deliberately faulty
// dialogs, the script's keys, recordings, outcomes and aborts, mail, directory,
// StartModule, and a minimal dialog module of the system.
#include "standins/host/host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each test gets its own temporary folder and its own host, so databases, transcripts and numbered
// mail files don't carry over from one test to the next. The probe module picks its behaviour from
// the called number and mostly answers through the presented number, which the tests compare.
class HostE2eTest : public ::testing::Test {
 protected:
  std::string dir;
  Host* host = nullptr;
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/orva-host-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The temporary stream closes at the end of the statement, so the file is complete before
    // HostCreate gets its path. The directory case below expects this mail address and this
    // identifier back.
    std::ofstream(dir + "/directory.txt") << "state 1\n[S-1-5-21-1-2-3-1001]\nsAMAccountName=Anna\n"
                                             "mail=anna@example.org\ntelephoneNumber=200\n";
    HostConfig config;
    config.outputDir = dir + "/out";
    config.moduleDir = ORVA_PROBE_DIR;
    config.directoryFile = dir + "/directory.txt";
    std::string error;
    host = HostCreate(config, &error);
    ASSERT_NE(host, nullptr) << error;
  }
  void TearDown() override {
    // The host goes first, since its output folder lies inside the folder removed next.
    HostDestroy(host);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  // Runs one probe dialog: the behaviour travels as the called number and the script lines are
  // parsed in order into the call.
  HostDialogResult Run(const std::string& behaviour, const std::vector<std::string>& script = {}) {
    HostCall call;
    call.module = "probe.zrd";
    call.calledNumber = behaviour;
    call.redirectingNumber = dir + "/directory.txt";  // the mail behaviour attaches it
    for (const std::string& line : script) {
      std::string error;
      EXPECT_EQ(HostScriptAddLine(&call.script, line, dir, &error), 1) << error;
    }
    HostDialogResult result;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
    // function that returns a result.
    EXPECT_EQ(HostRunDialog(host, call, &result), 1);
    return result;
  }
  // Looks for a part of a finding, so a table row needs only the telling words. An empty list
  // gives false.
  static bool Has(const std::vector<std::string>& findings, const std::string& part) {
    for (const std::string& f : findings) {
      if (f.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(HostE2eTest, FaultyDialogsAreCaught) {
  struct Case {
    const char* behaviour;
    const char* finding;
  } cases[] = {
      {"canary", "host byte(s) of the context changed, the first at offset 20"},
      {"leak", "left open"},
      {"double", "close of closed cursor"},
      {"trap", "host slot at offset 2200 called"},
      {"nodeclare", "Play called before DeclareInterface"},
      {"mail-to-left", "MailFree while To still points"},
  };
  for (const Case& c : cases) {
    // All rows run one after another in the same host, so a faulty dialog must also leave the host
    // able to run the next one.
    HostDialogResult result = Run(c.behaviour);
    EXPECT_TRUE(Has(result.findings, c.finding)) << c.behaviour;
  }
}

TEST_F(HostE2eTest, CleanDialogsLeaveNoFindings) {
  std::string error;
  // The sql case reads this row back: its expected text "g1/1" starts with the value inserted
  // here.
  ASSERT_EQ(HostDbRunScript(HostDatabase(host), "INSERT INTO config VALUES ('', 'greeting', 'g1')", &error), 1);
  // The dial behaviour stands here twice. With a script the codes come back in hexadecimal without
  // the prefix, 0x3491 as 3491; without one both attempts answer 1 with code 0.
  struct Case {
    const char* behaviour;
    std::vector<std::string> script;
    const char* presented;
  } cases[] = {
      {"sql", {}, "g1/1"},
      {"keys", {"key 5", "timeout", "timeout", "key 7", "hangup"}, "5---7--!"},
      {"dial", {"dial fail 0x3491", "connect fail 0x34A2 hangup"}, "0 3491 0 34A2 -1"},
      {"dial", {}, "1 0 1 0 0"},
      {"directory", {}, "1 anna@example.org 1 S-1-5-21-1-2-3-1001 1"},
      {"memory", {}, "bleibt"},
      {"mail", {}, ""},
  };
  for (const Case& c : cases) {
    HostDialogResult result = Run(c.behaviour, c.script);
    EXPECT_EQ(result.startRequestAnswer, 0);
    // The streamed text is evaluated only when the check fails, so findings[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(result.findings.empty()) << c.behaviour << ": " << result.findings[0];
    EXPECT_EQ(result.presentedNumber, c.presented) << c.behaviour;
  }
  struct stat info;
  // The mail case presents nothing, so its effect is checked on disk: one file for each of the two
  // addresses, numbered in order.
  EXPECT_EQ(stat((dir + "/out/mail/001-a@example.org.eml").c_str(), &info), 0);
  EXPECT_EQ(stat((dir + "/out/mail/002-b@example.org.eml").c_str(), &info), 0);
}

TEST_F(HostE2eTest, NotMineIsNotStarted) {
  HostDialogResult result = Run("not-mine");
  // An answer of 1 declines the call, where the clean dialogs answer 0. Start is then not run, and
  // declining is no finding.
  EXPECT_EQ(result.startRequestAnswer, 1);
  EXPECT_FALSE(result.started);
  EXPECT_TRUE(result.findings.empty());
}

TEST_F(HostE2eTest, AbortFlagComesFromAnotherThread) {
  // One more timeout is queued than the abort line counts, so the script still has input when the
  // flag is due.
  HostDialogResult byCount = Run("abort", {"abort at GetKey 3", "timeout", "timeout", "timeout", "timeout"});
  EXPECT_EQ(byCount.presentedNumber, "3");
  // Here the flag is set by time, so the exact count varies between runs and only an upper bound
  // is checked below.
  HostDialogResult byTime = Run("abort", {"abort after 50", "key 1", "key 1", "key 1", "key 1", "key 1",
                                          "key 1", "key 1", "key 1"});
  EXPECT_TRUE(byTime.findings.empty());
  // The keys ran out before the flag, or the flag came first; both end the loop early.
  EXPECT_LT(atoi(byTime.presentedNumber.c_str()), 10);
}

// The far end of a fax call hangs up once its fax is sent, with no abort line in the
// script; the transcript file shows the dialog before the host is done.
TEST_F(HostE2eTest, FaxCallEndsWhenItsScriptRunsOutAndTheTranscriptIsWrittenAsItGoes) {
  // Built by hand because Run doesn't set a call type. The script stays empty, so it has run out
  // from the beginning.
  HostCall call;
  call.module = "probe.zrd";
  call.calledNumber = "wait";
  call.callType = CallTypeFax;
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  EXPECT_EQ(result.presentedNumber, "hung up");
  EXPECT_TRUE(result.findings.empty());
  std::ifstream in(dir + "/out/transcript.txt");
  std::stringstream transcript;
  transcript << in.rdbuf();
  EXPECT_NE(transcript.str().find("[1] the far end hangs up: its fax is sent"), std::string::npos)
      << transcript.str();
  EXPECT_NE(transcript.str().find("[1] Start returned 0"), std::string::npos) << transcript.str();
}

// A prompt the dialog plays and the prompts table lacks is a finding that names the row,
// where the host is told to report it (orvahost is).
TEST_F(HostE2eTest, MissingPromptRowIsAFindingThatNamesIt) {
  // The switch is part of the configuration given to HostCreate, so each setting needs a host of
  // its own, with a separate output folder.
  for (bool report : {false, true}) {
    SCOPED_TRACE(report);
    HostConfig config;
    config.outputDir = dir + (report ? "/reported" : "/quiet");
    config.moduleDir = ORVA_PROBE_DIR;
    config.scenarioGapsAreFindings = report;
    std::string error;
    Host* own = HostCreate(config, &error);
    ASSERT_NE(own, nullptr) << error;
    // Only p_there gets a row. p_gone is missing in both rounds, so the switch alone makes the
    // difference in the findings.
    ASSERT_EQ(HostDbRunScript(HostDatabase(own), "INSERT INTO [prompts] VALUES ('p_there', 'Hallo.')", &error), 1)
        << error;
    HostCall call;
    call.module = "probe.zrd";
    call.calledNumber = "prompts";
    HostDialogResult result;
    EXPECT_EQ(HostRunDialog(own, call, &result), 1);
    HostDestroy(own);
    // Compares the whole list, so an extra finding fails the test as well as a missing one.
    EXPECT_EQ(result.findings, report ? std::vector<std::string>{"no row in prompts with label 'p_gone': the dialog plays it"}
                                      : std::vector<std::string>{});
  }
}

TEST_F(HostE2eTest, RecordingIsToneThenSilenceAtEightKilohertz) {
  HostDialogResult ended = Run("record", {"record tone-ms 200"});
  EXPECT_EQ(ended.presentedNumber, "silence");
  EXPECT_TRUE(ended.findings.empty());
  struct stat info;
  // ASSERT, because the size checks below would otherwise read a structure that stat never filled.
  ASSERT_EQ(stat((dir + "/out/record/msg.pcm").c_str(), &info), 0);
  // 200 ms of tone and at least 300 ms of silence, 16 bytes per millisecond.
  EXPECT_GE(info.st_size, 500 * 16);
  EXPECT_EQ(info.st_size % 2, 0);
  std::ifstream pcm(dir + "/out/record/msg.pcm", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(pcm)), std::istreambuf_iterator<char>());
  // Both counters take samples beyond 4000 in either direction: loud those in the first 200 ms
  // (3200 bytes, 1600 samples), quiet those after it.
  int loud = 0, quiet = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Low byte first. Its cast to unsigned char prevents sign extension: bytes A0 0F give 0x0FA0,
    // which is 4000, while a negative A0 would set all the upper bits and wipe out the 0F.
    int16_t sample = static_cast<int16_t>(static_cast<unsigned char>(bytes[i]) | (bytes[i + 1] << 8));
    (i < 200 * 16 ? loud : quiet) += (sample > 4000 || sample < -4000) ? 1 : 0;
  }
  // More than a quarter of the 1600 tone samples must be loud; a wave passes through low values
  // too, so not all can be.
  EXPECT_GT(loud, 400);
  EXPECT_EQ(quiet, 0);
  // The same behaviour now ends by hangup instead of silence, and the dialog must tell the two
  // apart.
  HostDialogResult hungUp = Run("record", {"record tone 3 hangup 100"});
  EXPECT_EQ(hungUp.presentedNumber, "hung up");
}

TEST_F(HostE2eTest, StartModuleSetsSendNowAndClientRequestsNeverCarryIt) {
  HostCall call;
  call.module = "probe.zrd";
  call.isRequest = true;
  call.request.fields.version = 32;
  // The client asks for both options. The dialog must see only JobOptionQueue, so the host has to
  // strip the other one.
  call.request.fields.options = JobOptionSendQueuedNow | JobOptionQueue;
  snprintf(call.request.fields.targetId, sizeof call.request.fields.targetId, "%s", "hand-on");
  HostDialogResult client;
  ASSERT_EQ(HostRunDialog(host, call, &client), 1);
  EXPECT_EQ(client.options, static_cast<uint32_t>(JobOptionQueue));
  EXPECT_EQ(client.status, 450);
  EXPECT_TRUE(client.findings.empty());
  // The dialog begun through StartModule has a result of its own, collected here and not part of
  // the client's.
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(host);
  ASSERT_EQ(started.size(), 1u);
  // The client's request had lost this option, so its presence here shows that StartModule set it.
  EXPECT_EQ(started[0].options, static_cast<uint32_t>(JobOptionQueue | JobOptionSendQueuedNow));
  EXPECT_EQ(started[0].status, 250);
  EXPECT_TRUE(started[0].findings.empty());
}

TEST_F(HostE2eTest, MinimalSystemModuleRunsClean) {
  HostCall call;
  // A module outside the fixture's module folder, so it is named with its folder and not by bare
  // file name as the probe is.
  call.module = std::string(ORVA_MODULE_DIR) + "/answer.zrd";
  call.calledNumber = "200";
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.findings.empty());
  call.module = "/nonexistent/x.zrd";
  // A file that can't be loaded makes the run itself return 0, and the reason still arrives as a
  // finding.
  EXPECT_EQ(HostRunDialog(host, call, &result), 0);
  EXPECT_FALSE(result.findings.empty());
}

}  // namespace
