// The test's own cupsd: a folder with cupsd.conf and cups-files.conf that keep every
// file of the scheduler (spool, cache, state, logs, printcap, socket) inside it.
#include "tests/fax/support/cups_test_server.h"

#include <cups/cups.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/fax/support/fax_test_support.h"
#include "tests/support/outside_tool.h"

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr int kWaitSteps = 200;  // of 50 ms: 10 s

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Accepts(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string WholeText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string CupsTestServer::MissingReason() {
  if (!Exists(kCupsd)) return "cupsd is not installed (package cups)";
  if (!OutsideToolFound("lpadmin")) return "lpadmin is not installed (package cups-client)";
  if (!Exists(kCupsPdfBackend)) return "the cups-pdf backend is not installed (package printer-driver-cups-pdf)";
  if (geteuid() != 0) return "the cups-pdf backend runs only under a scheduler started as root";
  return "";
}

CupsTestServer::~CupsTestServer() { Stop(); }

bool CupsTestServer::Start(const std::string& folder) {
  folder_ = folder;
  socket_ = folder + "/cups.sock";
  // The filters run as the scheduler's user lp and read the spool and PPD files.
  mkdir(folder.c_str(), 0755);
  chmod(folder.c_str(), 0755);
  for (const char* sub : {"/spool", "/spool/tmp", "/cache", "/state", "/log", "/ppd"})
    mkdir((folder + sub).c_str(), 0755);
  std::ofstream(folder + "/cups-files.conf")
      << "ServerRoot " << folder << "\nRequestRoot " << folder << "/spool\nTempDir " << folder
      << "/spool/tmp\nCacheDir " << folder << "/cache\nStateDir " << folder << "/state\nAccessLog " << folder
      << "/log/access_log\nErrorLog " << folder << "/log/error_log\nPageLog " << folder << "/log/page_log\nPrintcap "
      << folder << "/printcap\nFileDevice Yes\n";
  std::ofstream(folder + "/cupsd.conf") << "LogLevel info\nAccessLogLevel all\nListen " << socket_
                                        << "\nBrowsing No\nWebInterface No\nPreserveJobHistory Yes\n"
                                           "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                           "  </Limit>\n</Policy>\n";
  const pid_t test = getpid();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
    if (getppid() != test) _exit(127);  // the test ended before the line above took hold
    // A process group of its own, tied to the session through the test: Pause leaves
    // a stopped process in it. Were it in the test run's group, the end of the shell
    // that started the run would orphan that group, and the kernel would wake its
    // stopped processes with SIGHUP and SIGCONT; cupsd reloads on SIGHUP and ends
    // every connection it holds, which a print would report as a lost server.
    setpgid(0, 0);
    std::string conf = folder + "/cupsd.conf", files = folder + "/cups-files.conf";
    execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);  // as the child does, whichever of the two comes first
  pid_ = pid;
  setenv("CUPS_SERVER", socket_.c_str(), 1);
  cupsSetServer(nullptr);  // the library takes the variable again
  for (int i = 0; i < kWaitSteps; ++i) {
    if (Accepts(socket_)) return true;
    usleep(50000);
  }
  Stop();
  return false;
}

void CupsTestServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < kWaitSteps; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(50000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void CupsTestServer::Pause() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void CupsTestServer::Resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

bool CupsTestServer::AddQueue(const std::string& name, const std::string& device, const std::string& ppd) {
  return Tool({"lpadmin", "-p", name, "-E", "-v", device, "-P", ppd}) == 0;
}

int CupsTestServer::Tool(const std::vector<std::string>& argv, std::string* out) { return RunTool(argv, out); }

std::string CupsTestServer::accessLog() const { return WholeText(folder_ + "/log/access_log"); }

std::string CupsTestServer::errorLog() const { return WholeText(folder_ + "/log/error_log"); }
