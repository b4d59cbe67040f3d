// Restarting the running program, starting other programs, elevation and the machine
// restart. Restarts start the program file of this very process (/proc/self/exe),
// whatever has become of its path since.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "common/process_control.h"
#include "common/process_internal.h"
#include "common/profile.h"
#include "common/strings.h"
#include "common/system.h"
#include "platform/last_error.h"

namespace {

const char kSelfExe[] = "/proc/self/exe";
constexpr size_t kCommandLineSize = 260;

std::string ProgramPath() {
  char folder[PATH_MAX] = "";
  char name[PATH_MAX] = "";
  ModuleFolder(nullptr, folder, sizeof folder);
  ModuleFileName(nullptr, name, sizeof name);
  return std::string(folder) + name;
}

// Starts the program anew in its own folder with the parameter text; on failure logs
// the error under routine's name and sets it as the last error.
int StartInstance(const char* routine, const char* parameters) {
  char folder[PATH_MAX] = "";
  ModuleFolder(nullptr, folder, sizeof folder);
  std::vector<std::string> argv = ProcessSplitCommandLine(parameters);
  argv.insert(argv.begin(), ProgramPath());
  pid_t pid;
  if (!ProcessSpawn(kSelfExe, argv, folder[0] ? folder : nullptr, &pid)) {
    uint32_t code = PlatformGetLastError();
    LogSystemError(routine, code);
    PlatformSetLastError(code);
    return 0;
  }
  ProcessDetach(pid);
  return 1;
}

}  // namespace

int RestartSelf(int restart, const char* profilePath) {
  std::string program = ProgramPath();
  const char* profile = profilePath ? profilePath : ProfileGetFileName();
  if (!profile) profile = "";
  char commandLine[kCommandLineSize] = "";
  for (const char* part : {"\"", program.c_str(), "\"", restart ? " +r" : " -r", " \"", profile, "\""}) {
    StrLCat(commandLine, part, sizeof commandLine);
  }
  LogPrintf("==> restarting %s", commandLine);
  pid_t pid;
  if (!ProcessSpawn(kSelfExe, {program, restart ? "+r" : "-r", profile}, nullptr, &pid)) return 0;
  ProcessDetach(pid);
  return 1;
}

int RunProgram(const char* commandLine, int wait, int seconds) {
  std::vector<std::string> argv = ProcessSplitCommandLine(commandLine);
  pid_t pid;
  if (argv.empty() || !ProcessSpawn(argv[0].c_str(), argv, nullptr, &pid)) {
    if (argv.empty()) PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  if (!wait) {
    ProcessDetach(pid);
    return 1;
  }
  return ProcessWaitEnd(pid, seconds > 0 ? static_cast<uint64_t>(seconds) * 1000u : 0);
}

int IsProcessElevated() { return geteuid() == 0 ? 1 : 0; }

int RestartProcessElevated(const char* parameters) {
  if (!IsProcessElevated()) {
    LogSystemError("RestartProcessElevated", kErrorNotSupported);
    PlatformSetLastError(kErrorNotSupported);
    return 0;
  }
  if (!StartInstance("RestartProcessElevated", parameters)) return 0;
  exit(0);
}

int RestartProcess(const char* parameters) {
  if (!StartInstance("RestartProcess", parameters)) return 0;
  exit(0);
}

int RespawnProcess(const char* parameters) { return StartInstance("RespawnProcess", parameters); }

int RebootSystem() {
  PlatformSetLastError(kErrorNotSupported);
  return 0;
}
