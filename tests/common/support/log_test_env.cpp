// Builds and removes the private folder of one test and restores the environment.
#include "tests/common/support/log_test_env.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "common/log.h"
#include "common/profile.h"

namespace {
// Paired by index with kSubfolders, so both arrays need the same length and order.
const char* const kFolderVariables[] = {"ORVA_COMMON_APPDATA", "XDG_DATA_HOME", "TMPDIR", "ORVA_RUNTIME_DIR",
                                        "XDG_STATE_HOME"};
const char* const kSubfolders[] = {"common", "userdata", "tmp", "run", "state"};
}  // namespace

// settings_ is declared after folder_, so its entries are destroyed first, while the folder object
// still exists.
LogTestEnv::LogTestEnv() {
  for (size_t i = 0; i < sizeof kFolderVariables / sizeof kFolderVariables[0]; ++i) {
    std::string folder = folder_.Sub(kSubfolders[i]);
    mkdir(folder.c_str(), 0700);
    settings_.push_back(std::make_unique<EnvSetting>(kFolderVariables[i], folder.c_str()));
  }
}

// env_ is a member and therefore built before this runs, so both resets happen with the variables
// already pointing into the private folder.
void LogFixture::SetUp() {
  ProfileResetForTest();
  LogResetForTest();
}

void LogFixture::TearDown() {
  LogResetForTest();
  ProfileResetForTest();
}

std::string LogFixture::LogPath() const {
  char path[260];
  LogFilePath(path, sizeof path, nullptr);
  return path;
}

std::vector<std::string> SplitLogLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A closing CR LF adds no empty last entry, but an empty line in the middle is kept:
  // "a\r\n\r\nb" gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool IsLogLine(const std::string& line, const std::string& message) {
  // "[dd.mm.yyyy hh:mm:ss] ": '#' stands for a digit.
  static const char kShape[] = "[##.##.#### ##:##:##] ";
  // sizeof counts the terminator, hence the - 1: the stamp takes 22 characters. Shorter lines must
  // leave here, since the loop indexes that far.
  if (line.size() < sizeof kShape - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == '#' ? !digit : line[i] != kShape[i]) return false;
  }
  return line.compare(sizeof kShape - 1, std::string::npos, message) == 0;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

std::vector<std::string> ArchivedAndLoggedLines(const std::string& path) {
  // Reads only the first entry of each archive. The path is wrapped in single quotes for the
  // shell, so it must not contain one itself. Archives are taken in name order.
  std::string archived = CommandOutput("python3 -c \"import zipfile,glob,sys; "
                                       "[sys.stdout.write(zipfile.ZipFile(a).read(zipfile.ZipFile(a).namelist()[0])"
                                       ".decode('latin-1')) for a in sorted(glob.glob(sys.argv[1] + '*.zip'))]\" '" +
                                       path + "'");
  return SplitLogLines(archived + ReadFileBytes(path));
}

bool ChildEndsWithin(pid_t child, int seconds) {
  // The steady clock keeps the time limit independent of changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Collects the killed child so that it does not remain as a zombie.
      waitpid(child, &status, 0);
      return false;
    }
    usleep(1000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
