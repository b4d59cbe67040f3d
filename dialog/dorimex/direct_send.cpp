// The direct send of the fax-send module: the host's SendFax or the simulated transfer,
// the moved-request check, the result and its journal row and mails.
#include "dialog/dorimex/direct_send.h"

#include <string.h>
#include <unistd.h>

#include "common/log.h"
#include "common/times.h"
#include "dialog/dorimex/cause_status.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/dorimex/send_journal.h"
#include "dialog/framework/abort_flag.h"
#include "platform/clock.h"

namespace {

// Chance of a busy line in percent, dialling seconds (base and spread) and the
// simulated rate in bytes a second (base and spread).
constexpr uint32_t kBusyPercent = 10;
constexpr uint32_t kDialSecondsBase = 10;
constexpr uint32_t kDialSecondsSpread = 10;
constexpr uint32_t kRateBase = 3300;
constexpr uint32_t kRateSpread = 1000;

// The classic runtime-library generator: draws of 0 to 32767 from a 32-bit state.
struct SimulationDraws {
  uint32_t state;
  uint32_t Next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
  }
};

// Seconds of one phase: one second at a time counted in progress and AliveTime. 0
// when the dialog was aborted (EndCause 0x349F), else 1.
int32_t SimulatePhase(DialogContext* ctx, JobRequest* request, uint32_t seconds) {
  for (uint32_t i = 0; i < seconds; ++i) {
    ++request->progress;
    ctx->AliveTime = TimeNow();
    PlatformSleepMs(DorimexSimulatedStepMs);
    if (DialogAbortRequested(ctx)) {
      ctx->EndCause = CallCauseNormalUnspecified;
      return 0;
    }
  }
  return 1;
}

}  // namespace

int32_t SimulateSendSeeded(DialogContext* ctx, JobRequest* request, uint32_t seed) {
  SimulationDraws draws{seed};
  PlatformSleepMs(DorimexSimulatedSetupMs);
  if (draws.Next() % 100 < kBusyPercent) {
    ctx->EndCause = CallCauseUserBusy;
    return 0;
  }
  if (!SimulatePhase(ctx, request, draws.Next() % kDialSecondsSpread + kDialSecondsBase)) return 0;
  request->status = JobStatusTransmitting;
  uint32_t size = request->contentSize > 0 ? static_cast<uint32_t>(request->contentSize) : 0;
  return SimulatePhase(ctx, request, size / (draws.Next() % kRateSpread + kRateBase));
}

int32_t SimulateSend(DialogContext* ctx, int32_t, JobRequest* request) {
  uint32_t seed = static_cast<uint32_t>(gettid()) + static_cast<uint32_t>(TimeNow());
  return SimulateSendSeeded(ctx, request, seed);
}

JobStatus DirectSend(DialogContext* ctx, const char* target, int32_t testMode, const AccountRecord* account,
                     const JobRequest* entryRequest, const JobRequest* saved) {
  ctx->Request->status = JobStatusDialing;
  int32_t sent = testMode ? SimulateSend(ctx, 0, ctx->Request) : ctx->SendFax(ctx, target, 0, ctx->Request);
  if (ctx->Request != entryRequest) {
    LogPrintf(" warning: veda data pointer changed (%p -> %p)", static_cast<const void*>(entryRequest),
              static_cast<void*>(ctx->Request));
    // The copy must stay readable as long as the host may look at the request, so it
    // lives in host memory, which the host releases.
    auto* copy = static_cast<JobRequest*>(ctx->Alloc(static_cast<int32_t>(sizeof(JobRequest))));
    if (copy) {
      memcpy(copy, saved, sizeof(JobRequest));
      ctx->Request = copy;
    }
  }

  if (sent) {
    if (ctx->EndCause == CallCauseFaxRemoteAbort) {
      LogPrintf("%s: fax send failed: %04x (to %s), but no retry allowed", ctx->LineName, CallCauseFaxRemoteAbort,
                target);
    } else {
      LogPrintf("%s: fax send OK (to %s)", ctx->LineName, target);
    }
    if (!testMode) RecordFaxSent(ctx, account, nullptr);
    return JobStatusOk;
  }
  if (ctx->EndCause != 0) {
    LogPrintf("%s: fax send failed: %04x (to %s)", ctx->LineName, ctx->EndCause, target);
  } else {
    LogPrintf("%s: fax send failed (to %s)", ctx->LineName, target);
  }
  JobStatus result = CauseToStatus(ctx->EndCause);
  if (!StatusIsRetryable(result)) ctx->Request->options |= JobOptionFinishedFailed;
  if (!testMode) MailFaxNotSent(ctx, account, result, nullptr);
  return result;
}
