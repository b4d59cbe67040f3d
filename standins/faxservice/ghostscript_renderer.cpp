// Background rendering of a document into a fax TIFF with Ghostscript: a child process
// runs gs (with an argument array, no shell) within its limits, then moves the result
// in place. The child leads a process group of its own, so that a cancel reaches gs as
// well, and both die with the process that submitted the job.
#include "standins/faxservice/ghostscript_renderer.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/process_group.h"
#include "platform/last_error.h"
#include "platform/regular_file.h"
#include "standins/faxservice/fax_service.h"
#include "standins/program_search.h"

extern char** environ;

namespace {

std::string gGhostscriptPath;

// Ghostscript reads '%' in an output name as a page-number format.
std::string EscapePercent(const std::string& path) {
  std::string out;
  for (char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// A document name that Ghostscript cannot take for a switch ('-'), a device ('%') or
// an argument file ('@').
std::string PlainFileArgument(const char* path) {
  return path[0] == '/' ? std::string(path) : std::string("./") + path;
}

std::string FolderOf(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

// Ghostscript's limits: past the processor time's soft limit it gets SIGXCPU, a few
// seconds later SIGKILL; memory beyond its address space limit fails to allocate; a
// file grown past the size limit gets SIGXFSZ. None of them leaves a core file behind.
void LimitRender(const GhostscriptLimits& limits) {
  struct rlimit cpu = {limits.cpuSeconds, static_cast<rlim_t>(limits.cpuSeconds) + 5};
  struct rlimit memory = {limits.memoryBytes, limits.memoryBytes};
  struct rlimit fileSize = {limits.fileBytes, limits.fileBytes};
  struct rlimit core = {0, 0};
  setrlimit(RLIMIT_CPU, &cpu);
  setrlimit(RLIMIT_AS, &memory);
  setrlimit(RLIMIT_FSIZE, &fileSize);
  setrlimit(RLIMIT_CORE, &core);
}

// Removes the job folder and what lies in it (gs writes plain files only); links in
// it are removed, never followed.
void RemoveJobFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR* dir = fdopendir(fd)) {
    while (dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
  } else {
    close(fd);
  }
  rmdir(folder.c_str());
}

// In Ghostscript's process: it dies with the job's process and runs within its limits,
// with no signal blocked.
[[noreturn]] void RunGhostscript(char* const* argv, pid_t job, const GhostscriptLimits& limits) {
  if (!ProcessDieWithParent(SIGKILL, job, 0)) _exit(1);
  LimitRender(limits);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(gGhostscriptPath.c_str(), argv, environ);
  _exit(127);
}

// In the background process: a process group of its own, ended by SIGTERM, which also
// comes when the process that submitted the job ends; its streams go nowhere. gs renders into the private
// folder; the result replaces target; the folder goes. On SIGTERM gs is killed and
// reaped and the folder goes without a result.
[[noreturn]] void RenderJob(const std::vector<std::string>& args, const std::string& output,
                            const std::string& folder, const std::string& target, pid_t submitter,
                            const GhostscriptLimits& limits) {
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGTERM);
  sigaddset(&wanted, SIGCHLD);
  sigprocmask(SIG_BLOCK, &wanted, nullptr);
  signal(SIGTERM, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  bool ended = !ProcessDieWithParent(SIGTERM, submitter, 1);
  // The job's streams (and Ghostscript's) go nowhere: the submitter's answer must not
  // wait for them.
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) close(null);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t self = getpid();
  pid_t gs = ended ? -1 : fork();
  if (gs == 0) RunGhostscript(argv.data(), self, limits);
  int status = 1;
  while (gs > 0) {
    siginfo_t info;
    int got = sigwaitinfo(&wanted, &info);
    if (got == SIGTERM) {
      kill(gs, SIGKILL);
      ended = true;
    }
    if (got == SIGTERM || got == SIGCHLD) {
      pid_t reaped;
      while ((reaped = waitpid(gs, &status, got == SIGTERM ? 0 : WNOHANG)) < 0 && errno == EINTR) {
      }
      if (reaped == gs || (reaped < 0 && errno == ECHILD)) break;
    }
  }
  bool rendered = !ended && gs > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!rendered || rename(output.c_str(), target.c_str()) != 0) unlink(output.c_str());
  rmdir(folder.c_str());
  _exit(rendered ? 0 : 1);
}

}  // namespace

int GhostscriptFind() {
  gGhostscriptPath = StandinFindProgram("gs");
  return !gGhostscriptPath.empty();
}

int GhostscriptCanRender(const char* document) {
  // Only a regular file is looked at: a FIFO named as the document must not hold the
  // service (and the tool waiting for it) for ever.
  FILE* f = PlatformOpenRegularStream(document);
  if (!f) return 0;
  char head[5] = {};
  size_t n = fread(head, 1, sizeof head, f);
  fclose(f);
  bool pdf = n >= 5 && memcmp(head, "%PDF-", 5) == 0;
  bool postScript = n >= 2 && memcmp(head, "%!", 2) == 0;
  if (!pdf && !postScript) {
    PlatformSetLastError(kFaxErrorNoRenderer);
    return 0;
  }
  return 1;
}

int GhostscriptRenderInBackground(const char* document, const char* target, const GhostscriptLimits& limits,
                                  GhostscriptJob* job) {
  std::string folderPattern = FolderOf(target) + "/.faxjob-XXXXXX";
  if (!mkdtemp(folderPattern.data())) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  const std::string folder = folderPattern;
  const std::string output = folder + "/fax.tif";
  // A fax page: 1728 dots across at 204 x 196 dpi, A4 long; each page fitted to it.
  const std::vector<std::string> args = {"gs",
                                         "-q",
                                         "-dSAFER",
                                         "-dBATCH",
                                         "-dNOPAUSE",
                                         "-sDEVICE=tiffg4",
                                         "-r204x196",
                                         "-g1728x2292",
                                         "-dFIXEDMEDIA",
                                         "-dPDFFitPage",
                                         "-dPSFitPage",
                                         "-sOutputFile=" + EscapePercent(output),
                                         PlainFileArgument(document)};
  fflush(nullptr);  // nothing buffered is written twice
  const pid_t submitter = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    PlatformSetLastErrorFromErrno();
    rmdir(folder.c_str());
    return 0;
  }
  if (pid == 0) RenderJob(args, output, folder, target, submitter, limits);
  // Here as well as in the child: the group exists before either side goes on.
  setpgid(pid, pid);
  job->process = pid;
  job->folder = folder;
  return 1;
}

int GhostscriptCancel(const GhostscriptJob& job) {
  if (job.process <= 0) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  int ended = ProcessEndGroup(job.process, nullptr);
  if (!ended) PlatformSetLastError(kErrorInvalidParameter);
  RemoveJobFolder(job.folder);
  return ended;
}
