// The renewal thread of a send's claim: it sleeps on a condition variable for one renewal
// period, so that a stop wakes it at once, then renews the claim by its statement. A
// renewal that changes no row (the row moved on, or the database failed) is logged; the
// thread keeps trying until the send stops it.
#include "dialog/dorimex/claim_renewal.h"

#include <chrono>
#include <system_error>

#include "common/log.h"

namespace {

void RenewalLoop(ClaimRenewal* renewal) {
  std::unique_lock<std::mutex> lock(renewal->mutex);
  for (;;) {
    renewal->wake.wait_for(lock, std::chrono::milliseconds(renewal->periodMs), [renewal] { return renewal->stop; });
    if (renewal->stop) return;
    std::string sql = renewal->sql;
    lock.unlock();
    if (renewal->ctx->DbExec(renewal->ctx, sql.c_str()) != 1) {
      LogPrintf("%s: job %s: its claim was not renewed: %s", renewal->ctx->LineName, renewal->guid.c_str(),
                sql.c_str());
    }
    lock.lock();
  }
}

}  // namespace

ClaimRenewal::~ClaimRenewal() { ClaimRenewalStop(this); }

int ClaimRenewalStart(ClaimRenewal* renewal, DialogContext* ctx, const std::string& guid, const std::string& sql,
                      uint32_t periodMs) {
  renewal->ctx = ctx;
  renewal->periodMs = periodMs;
  renewal->guid = guid;
  renewal->sql = sql;
  renewal->stop = false;
  try {
    renewal->thread = std::thread(RenewalLoop, renewal);
  } catch (const std::system_error&) {
    LogPrintf("%s: error: job %s: no thread to renew its claim", ctx->LineName, guid.c_str());
    return 0;
  }
  return 1;
}

void ClaimRenewalFollow(ClaimRenewal* renewal, const std::string& sql) {
  std::lock_guard<std::mutex> lock(renewal->mutex);
  renewal->sql = sql;
}

void ClaimRenewalStop(ClaimRenewal* renewal) {
  {
    std::lock_guard<std::mutex> lock(renewal->mutex);
    renewal->stop = true;
  }
  renewal->wake.notify_all();
  if (renewal->thread.joinable()) renewal->thread.join();
}
