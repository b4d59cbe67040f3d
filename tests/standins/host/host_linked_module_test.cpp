// Modules linked into the test program: a call and a dialog begun through StartModule
// both reach entry points registered by file name, with no .zrd on disk.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "standins/host/host.h"
#include "standins/host/host_scenario.h"

namespace {

// A host writing into a temporary folder of its own, whose module folder is empty (so
// nothing is loaded from disk); both go at the end of the test.
struct TempHost {
  std::string dir;
  std::string error;
  Host* host = nullptr;
  explicit TempHost(bool scenarioGapsAreFindings = false) {
    char tmpl[] = "/tmp/orva-linked-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    HostConfig config;
    config.outputDir = dir + "/out";
    config.moduleDir = dir + "/modules";
    config.scenarioGapsAreFindings = scenarioGapsAreFindings;
    host = HostCreate(config, &error);
  }
  ~TempHost() {
    HostDestroy(host);
    if (!dir.empty()) {
      EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
  }
};

std::atomic<int> starts{0};
std::atomic<int> startedRequests{0};

const char* LinkedGetInfo(int32_t* info) {
  if (info) *info = 0x1234;
  return "Linked";
}
int32_t LinkedStartRequest(DialogContext*) { return 0; }
int32_t LinkedStart(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, 25, sizeof(DialogContext));
  starts++;
  if (ctx->Request) {
    startedRequests++;
    return 0;
  }
  // A call hands one request on to the same module by file name.
  auto* request = static_cast<JobRequest*>(ctx->Alloc(sizeof(JobRequest)));
  memset(request, 0, sizeof(JobRequest));
  request->version = 32;
  ctx->StartModule("origin", "linked.zrd", request);
  return 0;
}

TEST(HostLinkedModule, CallsAndStartedDialogsReachLinkedEntryPoints) {
  TempHost temp;
  ASSERT_NE(temp.host, nullptr) << temp.error;
  Host* host = temp.host;
  HostAddLinkedModule(host, "linked.zrd", LinkedGetInfo, LinkedStartRequest, LinkedStart);

  HostCall call;
  call.module = "linked.zrd";
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  EXPECT_EQ(result.displayName, "Linked");
  EXPECT_EQ(result.info, 0x1234);
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(host);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(started[0].findings.empty());
  EXPECT_EQ(starts.load(), 2);
  EXPECT_EQ(startedRequests.load(), 1);

}

// A module that wants every caller called back, and remembers what Start saw.
std::atomic<int> callBackStarts{0};
std::atomic<int> lastIncoming{-1};
int32_t CallBackStartRequest(DialogContext*) { return StartRequestCallBack; }
int32_t CallBackStart(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, 25, sizeof(DialogContext));
  callBackStarts++;
  lastIncoming = ctx->Incoming;
  return 0;
}

TEST(HostLinkedModule, CallBackRunsStartWithoutAskingStartRequest) {
  TempHost temp;
  ASSERT_NE(temp.host, nullptr) << temp.error;
  Host* host = temp.host;
  const std::string& dir = temp.dir;
  std::string error;
  HostAddLinkedModule(host, "callback.zrd", LinkedGetInfo, CallBackStartRequest, CallBackStart);

  HostCall call;
  call.module = "callback.zrd";
  call.callerNumber = "0301";
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  EXPECT_EQ(result.startRequestAnswer, StartRequestCallBack);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(callBackStarts.load(), 0);

  call.callBack = true;  // the host now places the callback
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  EXPECT_EQ(result.startRequestAnswer, -1);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(callBackStarts.load(), 1);
  EXPECT_EQ(lastIncoming.load(), 0);

  HostScenario scenario;
  ASSERT_EQ(HostScenarioParse("module callback.zrd\n[call]\ncaller 0301\ncallback 1\n", dir, &scenario, &error), 1)
      << error;
  EXPECT_TRUE(scenario.call.callBack);

}


// Takes two blocks from the host and remembers which of them it got.
std::atomic<int> allocsGiven{0};
int32_t AllocatingStart(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, 25, sizeof(DialogContext));
  for (int i = 0; i < 2; ++i) {
    if (ctx->Alloc(64)) allocsGiven++;
  }
  return 0;
}

TEST(HostLinkedModule, AllocAnswersNullPastTheScriptsLimit) {
  TempHost temp;
  ASSERT_NE(temp.host, nullptr) << temp.error;
  Host* host = temp.host;
  const std::string& dir = temp.dir;
  std::string error;
  HostAddLinkedModule(host, "alloc.zrd", LinkedGetInfo, LinkedStartRequest, AllocatingStart);
  HostCall call;
  call.module = "alloc.zrd";
  ASSERT_EQ(HostScriptAddLine(&call.script, "alloc-limit 1", dir, &error), 1) << error;
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  EXPECT_TRUE(result.findings.empty());
  EXPECT_EQ(allocsGiven.load(), 1);
}

}  // namespace

namespace {

// Sends a fax; when the host moved the request meanwhile, answers in a copy of its own
// (host memory) and points the record there, as the fax-send module does.
int32_t MovingStart(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, 25, sizeof(DialogContext));
  JobRequest* before = ctx->Request;
  ctx->SendFax(ctx, "123", 0, before);
  if (ctx->Request != before) {
    auto* own = static_cast<JobRequest*>(ctx->Alloc(sizeof(JobRequest)));
    memcpy(own, before, sizeof(JobRequest));
    ctx->Request = own;
  }
  ctx->Request->status = 200;
  ctx->Request->options |= 0x10;
  before->status = 999;
  return 0;
}

TEST(HostLinkedModule, SendFaxCanMoveTheRequestAndTheResultIsReadWhereTheRecordPoints) {
  TempHost temp;
  ASSERT_NE(temp.host, nullptr) << temp.error;
  Host* host = temp.host;
  const std::string& dir = temp.dir;
  std::string error;
  HostAddLinkedModule(host, "moving.zrd", LinkedGetInfo, LinkedStartRequest, MovingStart);

  HostCall call;
  call.module = "moving.zrd";
  call.isRequest = true;
  static const char kDocument[] = "Sfff-document";
  std::string document = dir + "/doc.sff";
  FILE* file = fopen(document.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(kDocument, 1, sizeof kDocument - 1, file);
  fclose(file);
  call.request.documentFile = document;
  ASSERT_EQ(HostScriptAddLine(&call.script, "sendfax ok moverequest", dir, &error), 1) << error;
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.options, 0x10u);
  bool moved = false;
  for (const std::string& line : HostTranscript(host)) moved |= line.find("request moved") != std::string::npos;
  EXPECT_TRUE(moved);

}

}  // namespace

namespace {

// Sends the request's document and leaves the status its flag says: 200 whatever
// SendFax answered, or the failure it answered.
std::atomic<bool> claimsSuccess{false};
std::atomic<int> sendAnswer{-1};
int32_t ClaimingStart(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, 25, sizeof(DialogContext));
  sendAnswer = ctx->SendFax(ctx, "123", 0, ctx->Request);
  ctx->Request->status = claimsSuccess.load() || sendAnswer.load() ? 200 : 606;
  return 0;
}

// The fax service refuses a document that is no fax before dialling, and a dialog that
// calls such a send a success has a finding of its own.
TEST(HostLinkedModule, RefusedFaxReportedAsSentIsAFinding) {
  const std::string refused = "SendFax: the request's document is no fax (neither SFF, TIFF nor PDF): the fax "
                              "service refused it";
  const std::string claimed = "the dialog reported status 200 (sent) for a fax that SendFax refused";
  struct Case {
    bool claimsSuccess;
    int32_t status;
    std::vector<std::string> findings;
  } cases[] = {
      {true, 200, {refused, claimed}},
      {false, 606, {refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimsSuccess);
    TempHost temp(true);
    ASSERT_NE(temp.host, nullptr) << temp.error;
    HostAddLinkedModule(temp.host, "claiming.zrd", LinkedGetInfo, LinkedStartRequest, ClaimingStart);
    HostCall call;
    call.module = "claiming.zrd";
    call.isRequest = true;
    call.request.documentFile = temp.dir + "/hello.txt";
    FILE* file = fopen(call.request.documentFile.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("hello", file);
    fclose(file);
    std::string error;
    ASSERT_EQ(HostScriptAddLine(&call.script, "sendfax ok", temp.dir, &error), 1) << error;
    claimsSuccess = c.claimsSuccess;
    HostDialogResult result;
    ASSERT_EQ(HostRunDialog(temp.host, call, &result), 1);
    EXPECT_EQ(sendAnswer.load(), 0);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.findings, c.findings);
  }
}

}  // namespace
