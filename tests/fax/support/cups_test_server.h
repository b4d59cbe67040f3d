// Test support: a CUPS scheduler of the test's own. cupsd runs in the foreground with
// its configuration, spool, logs and socket in a temporary folder (the machine's own
// scheduler and its configuration are never touched); queues are made with lpadmin
// and the library is pointed at the socket through CUPS_SERVER.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

class CupsTestServer {
 public:
  // Why no server can be run here ("" when one can): cupsd, lpadmin or the cups-pdf
  // backend missing, or not root (the cups-pdf backend runs only as root).
  static std::string MissingReason();

  CupsTestServer() = default;
  ~CupsTestServer();
  CupsTestServer(const CupsTestServer&) = delete;
  CupsTestServer& operator=(const CupsTestServer&) = delete;

  // Writes the configuration under folder (made readable for the scheduler's filter
  // user), starts cupsd and waits up to 10 s for its socket; sets CUPS_SERVER.
  bool Start(const std::string& folder);
  // Ends the scheduler (SIGTERM, then SIGKILL after 10 s) and waits for it.
  void Stop();
  // Halts and resumes the scheduler's process (SIGSTOP, SIGCONT). It runs in a process
  // group of its own, so that only these wake it.
  void Pause();
  void Resume();
  // lpadmin with CUPS_SERVER set: a new enabled queue of the device and PPD file.
  bool AddQueue(const std::string& name, const std::string& device, const std::string& ppd);
  // Runs one of the CUPS command tools (cupsdisable, cupsenable, lpstat, ...) against
  // this server; its exit status.
  int Tool(const std::vector<std::string>& argv, std::string* out = nullptr);
  const std::string& socket() const { return socket_; }
  // The scheduler's process id (-1 when none runs).
  pid_t pid() const { return pid_; }
  // The scheduler's logs: every request it took, and its messages.
  std::string accessLog() const;
  std::string errorLog() const;

 private:
  std::string folder_;
  std::string socket_;
  pid_t pid_ = -1;
};
