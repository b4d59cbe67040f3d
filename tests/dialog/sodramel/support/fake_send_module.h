// A stand-in for the fax-send module that the dispatcher hands its jobs to: it keeps a
// copy of every request it is started with and the line name the host gave it.
#pragma once
#include <string>
#include <vector>

#include "standins/host/host.h"

struct SentJob {
  std::string lineName;  // "job-" and the origin the dispatcher named
  JobRequest request;
};

// Registers the fake as "dorimex.zrd" with the host and forgets earlier jobs.
void FakeSendModuleInstall(Host* host);
// Waits for the dialogs the host started and returns the jobs in start order; fails
// the test when a started dialog had findings.
std::vector<SentJob> FakeSendModuleJobs(Host* host);
