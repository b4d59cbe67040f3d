// PDF-to-TIFF converter library: renders every page of a PDF file into one
// black-and-white (Group 4) TIFF file by running Ghostscript as a program, with its
// arguments passed as a list (no shell ever parses a path).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Error numbers beside Ghostscript's own exit status.
constexpr int kBadArgument = 1001;
constexpr int kCannotStart = 1002;
constexpr int kKilled = 1003;
constexpr int kNoOutput = 1004;  // Ghostscript found no page to render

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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return kCannotStart;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return kCannotStart;
  if (!WIFEXITED(status)) return kKilled;
  if (WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
  if (access(rendered.file.c_str(), F_OK) != 0) return kNoOutput;
  return rename(rendered.file.c_str(), tiffPath) == 0 ? 0 : kCannotStart;
}
