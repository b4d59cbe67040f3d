// Two or more orvahost processes on one database file and one spool of queued faxes, as
// the hosts of one installation: anna's two queued jobs, hosts started with their own
// options and environment (wall time, zone, scenario), and what all of them produced
// (sent faxes, mails, journal rows, the jobs' rows).
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/common/support/temp_folder.h"

class SharedQueueHosts : public testing::Test {
 protected:
  // The shared folder with the seed (anna's account, jobs job1 and job2 due now) and
  // their stored faxes.
  void SetUp() override;

  // One orvahost: its name (its output folder and scenario file are named after it),
  // the scenario text, more options, environment settings ("TZ=UTC") and arguments after
  // its scenario (more scenarios of --together).
  struct HostRun {
    std::string name;
    std::string scenario;
    std::vector<std::string> options = {};
    std::vector<std::string> env = {};
    std::vector<std::string> after = {};
  };
  // Starts the host in the background; its process id (-1 when it could not start).
  pid_t Start(const HostRun& run);
  // Waits for the host; its exit status (-1 when it did not exit by itself).
  int Wait(pid_t pid);
  // Waits up to ms for the host; its exit status, or -1 when it did not exit by itself
  // in time (it is then killed and reaped).
  int WaitWithin(pid_t pid, int ms);
  // Starts the host and waits for it.
  int Run(const HostRun& run) { return Wait(Start(run)); }
  // Waits (up to 20 s) until the host's transcript holds count lines with the text.
  bool WaitForTranscript(const std::string& name, const std::string& text, int count);

  // The pass scenario: a pass over the queue whose sends end with the script line.
  static std::string PassScenario(const std::string& sendLine, const std::string& more = "");
  // anna's cancel of the job.
  static std::string CancelScenario(const std::string& job);
  // The wall time of a host whose clock is hours:minutes ahead of the real one.
  static std::string WallTimeAhead(int hours, int minutes);

  // Every host's files: sent faxes, mails with their subjects, the module logs.
  size_t SentFaxes() const;
  std::vector<std::string> MailSubjects() const;
  std::string Logs() const;
  // Rows of the shared database: the job's "status|repeat_count", its journal rows.
  std::string JobRow(const std::string& job) const;
  size_t JournalRows(const std::string& job) const;
  // Runs sql on the shared database (in its clock).
  void Sql(const std::string& sql) const;
  // Each job went out once: one fax, one journal row, one "Fax versandt" mail, and the
  // row finished as sent.
  void ExpectEachJobSentOnce() const;

  TempFolder folder;
  const std::string dir = folder.Path();
  std::string database = dir + "/queue.sqlite";
  std::string faxOut = dir + "/fax.out";
  std::vector<std::string> hosts;  // names of the hosts started
};
