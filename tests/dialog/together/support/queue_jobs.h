// anna's fax send queue on one stand-in host that loads the built modules, for the
// tests of queued jobs against cancels, dispatcher passes and restarts: a job put into
// the queue, the client's cancel, a pass, and the one outcome a job ends with.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "standins/host/host.h"
#include "tests/dialog/module_support/module_test_host.h"

// One host for the whole program (a loaded module finds its profile once per process),
// its wall clock standing still at kModuleTestNow.
class QueueJobsTest : public testing::Test {
 protected:
  // Makes the host on the modules of moduleDir with anna's account and a one-page fax.
  static void OpenHost(const char* moduleDir);
  static void CloseHost();
  // Every test reads the result mails back with python3's email package.
  void SetUp() override;
  // Forgets the far end set for the sends that passes start.
  void TearDown() override;

  static std::string Out(const std::string& sub);
  // A job of anna in the send queue, due now, with the one-page fax stored: guid
  // "g-<job>", file name <job>, mails on success and on failure.
  static void QueueJob(const std::string& job);
  // The stored fax of the job.
  static std::string StoredFax(const std::string& job);
  // anna's cancel of the queued job, asking for failure mails (JobOptions 0x224).
  static HostCall CancelCall(const std::string& job);
  // A dispatcher pass with the given dialog flags.
  static HostCall Pass(uint32_t flags = 0);
  // The far end of every send the passes start: the fax goes out.
  static void SendsGoOut();
  // The job's row as "status|repeat_count".
  static std::string JobRow(const std::string& job);
  // The job's one outcome: one journal row (with the failure status when given), and one
  // mail and the sent faxes since the counts given.
  static void ExpectOneOutcome(const std::string& job, bool sent, size_t mailsBefore, size_t sentBefore,
                               const std::string& journalStatus = "");
  static size_t Mails();
  static size_t SentFaxes();

  static ModuleTestHost* t;
  static std::string document;
};
