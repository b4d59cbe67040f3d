// The renewal of a send's claim on its queue row: a thread of the send that, every
// QueueClaimRenewSeconds of real time, runs the send's renewal statement (a conditional
// update of its own row in its claimed state), so that no send, however long the fax is
// on the line, is taken as dead by another host.
#pragma once
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "dialog/framework/dialog_context.h"

struct ClaimRenewal {
  ClaimRenewal() = default;
  // Ends the renewal (ClaimRenewalStop), on every path out of the send.
  ~ClaimRenewal();
  ClaimRenewal(const ClaimRenewal&) = delete;
  ClaimRenewal& operator=(const ClaimRenewal&) = delete;

  DialogContext* ctx = nullptr;
  std::string guid;
  uint32_t periodMs = 0;
  std::mutex mutex;  // sql, stop
  std::condition_variable wake;
  std::string sql;
  bool stop = false;
  std::thread thread;
};

// Starts renewing with sql, the claim's renewal statement, for the job guid, every
// periodMs of real time (a send: QueueClaimRenewSeconds). 1 when the renewal thread
// runs; 0 (logged) when no thread could be started.
int ClaimRenewalStart(ClaimRenewal* renewal, DialogContext* ctx, const std::string& guid, const std::string& sql,
                      uint32_t periodMs);
// The claim moved to a new state: its renewal statement is sql from now on.
void ClaimRenewalFollow(ClaimRenewal* renewal, const std::string& sql);
// Stops the renewal and waits for its thread (at most one statement long). Idempotent.
void ClaimRenewalStop(ClaimRenewal* renewal);
