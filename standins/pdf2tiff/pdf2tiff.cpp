// PDF-to-TIFF converter library: renders every page of a PDF file into one
// black-and-white (Group 4) TIFF file by running Ghostscript as a program, with its
// arguments passed as a list (no shell ever parses a path), within limits of processor
// time, memory and file size, and so that it dies with the process that called.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/process_group.h"
#include "standins/program_search.h"

extern char** environ;

namespace {

// Error numbers beside Ghostscript's own exit status.
constexpr int kBadArgument = 1001;
constexpr int kCannotStart = 1002;
constexpr int kKilled = 1003;
constexpr int kNoOutput = 1004;  // Ghostscript found no page to render

// What one conversion may take: a document that needs more processor time, more than
// a few hundred MiB or writes a TIFF beyond a few hundred dense pages is no fax.
constexpr rlim_t kRenderCpuSeconds = 90;
constexpr rlim_t kRenderMemoryBytes = rlim_t{256} << 20;
constexpr rlim_t kRenderFileBytes = rlim_t{64} << 20;

// In Ghostscript's process (only async-signal-safe calls: the caller may run threads):
// it dies with the caller's thread, within its limits, its output streams go nowhere.
[[noreturn]] void RunGhostscript(const std::string& program, char* const* argv, pid_t caller) {
  if (!ProcessDieWithParent(SIGKILL, caller, 0)) _exit(127);
  struct rlimit cpu = {kRenderCpuSeconds, kRenderCpuSeconds + 5};
  struct rlimit memory = {kRenderMemoryBytes, kRenderMemoryBytes};
  struct rlimit fileSize = {kRenderFileBytes, kRenderFileBytes};
  struct rlimit core = {0, 0};
  setrlimit(RLIMIT_CPU, &cpu);
  setrlimit(RLIMIT_AS, &memory);
  setrlimit(RLIMIT_FSIZE, &fileSize);
  setrlimit(RLIMIT_CORE, &core);
  int in = open("/dev/null", O_RDONLY);
  int out = open("/dev/null", O_WRONLY);
  if (in >= 0) dup2(in, STDIN_FILENO);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  execve(program.c_str(), argv, environ);
  _exit(127);
}

// Ghostscript reads '%' in an output file name as a page number pattern.
std::string EscapePercent(const char* path) {
  std::string out;
  for (const char* p = path; *p; ++p) {
    out += *p;
    if (*p == '%') out += '%';
  }
  return out;
}

// A folder of its own beside the target (0700: no one else can plant a link where
// Ghostscript writes), removed with what it holds when the call ends.
struct RenderFolder {
  std::string folder;
  std::string file;
  explicit RenderFolder(const std::string& target) {
    size_t slash = target.rfind('/');
    folder = (slash == std::string::npos ? std::string(".") : target.substr(0, slash)) + "/.pdf2tiff.XXXXXX";
    if (!mkdtemp(folder.data())) folder.clear();
    file = folder + "/page.tif";
  }
  ~RenderFolder() {
    if (folder.empty()) return;
    unlink(file.c_str());
    rmdir(folder.c_str());
  }
};

}  // namespace

// Writes the TIFF at tiffPath from the PDF at pdfPath at resolution dots per inch.
// 0 when Ghostscript wrote it; else Ghostscript's exit status or one of the numbers
// above (a document without a page it could render writes no file).
extern "C" __attribute__((visibility("default"))) int pdf2tiff(const char* tiffPath, const char* pdfPath,
                                                                 int resolution) {
  if (!tiffPath || !pdfPath || !*tiffPath || !*pdfPath || resolution < 1 || resolution > 2400)
    return kBadArgument;
  // The finished TIFF is renamed over the target, which replaces whatever stands there
  // instead of writing through it.
  RenderFolder rendered(tiffPath);
  if (rendered.folder.empty()) return kCannotStart;
  std::vector<std::string> args = {"gs",
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   // A damaged document is an error, not a repaired one
                                   // with blank pages.
                                   "-dPDFSTOPONERROR",
                                   "-sDEVICE=tiffg4",
                                   "-r" + std::to_string(resolution),
                                   "-sOutputFile=" + EscapePercent(rendered.file.c_str()),
                                   "-f",
                                   pdfPath};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string program = StandinFindProgram("gs");
  if (program.empty()) return kCannotStart;
  const pid_t caller = getpid();
  pid_t pid = fork();
  if (pid == 0) RunGhostscript(program, argv.data(), caller);
  if (pid < 0) return kCannotStart;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return kCannotStart;
  if (!WIFEXITED(status)) return kKilled;
  if (WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
  if (access(rendered.file.c_str(), F_OK) != 0) return kNoOutput;
  return rename(rendered.file.c_str(), tiffPath) == 0 ? 0 : kCannotStart;
}
