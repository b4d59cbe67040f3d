// The fake fax-send module: its three entry points and the jobs it has seen.
#include "tests/dialog/sodramel/support/fake_send_module.h"

#include <gtest/gtest.h>
#include <string.h>

#include <mutex>

namespace {

// Dialogs the host starts append their jobs to one process-wide list under gLock, and the test
// thread drains it. Installing comes before the pass, because it registers the entry points and
// drops leftovers.
std::mutex gLock;
std::vector<SentJob> gJobs;

const char* FakeGetInfo(int32_t* info) {
  if (info) *info = 0;
  return "fake send module";
}

int32_t FakeStartRequest(DialogContext*) { return StartRequestTake; }

int32_t FakeStart(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, DialogInterfaceVersion, static_cast<int32_t>(sizeof(DialogContext)));
  SentJob job;
  job.lineName.assign(ctx->LineName, strnlen(ctx->LineName, sizeof ctx->LineName));
  // Copied by value because the list outlives this call; pointer members still refer to the
  // caller's memory.
  if (ctx->Request) job.request = *ctx->Request;
  std::lock_guard<std::mutex> hold(gLock);
  gJobs.push_back(job);
  return 0;
}

}  // namespace

void FakeSendModuleInstall(Host* host) {
  {
    std::lock_guard<std::mutex> hold(gLock);
    gJobs.clear();
  }
  HostAddLinkedModule(host, "dorimex.zrd", FakeGetInfo, FakeStartRequest, FakeStart);
}

std::vector<SentJob> FakeSendModuleJobs(Host* host) {
  // Waits before taking gLock: FakeStart needs that lock to append, so waiting while holding it
  // could deadlock.
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(host);
  for (const HostDialogResult& result : started) {
    for (const std::string& finding : result.findings) ADD_FAILURE() << finding;
  }
  std::lock_guard<std::mutex> hold(gLock);
  std::vector<SentJob> jobs = gJobs;
  gJobs.clear();
  return jobs;
}
