// Starting programs without a shell, waiting for their end with a time-out, and
// reaping every child so that none is left behind as a zombie.
#include <errno.h>
#include <spawn.h>
#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/process_internal.h"
#include "common/strings.h"
#include "common/strlist.h"
#include "common/thread_group.h"
#include "platform/clock.h"
#include "platform/last_error.h"

extern char** environ;

namespace {

constexpr uint32_t kWaitPollMs = 10;
constexpr unsigned kReapPollMs = 100;

// The reapers of this copy. When the copy is unloaded (or the process ends) they stop
// waiting and are joined: no reaper may resume in code that is gone. A child that has
// not ended by then is left to the process.
std::once_flag gReapersOnce;
ThreadGroup* gReapers = nullptr;
std::atomic<bool> gStopReaping{false};

__attribute__((destructor(300))) void StopAndJoinReapers() {
  if (!gReapers || !ThreadInLoadingProcess()) return;
  gStopReaping = true;
  ThreadGroupJoinAll(gReapers);
}

uint32_t ReapProcess(void* argument) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(argument));
  while (!gStopReaping.load()) {
    pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    usleep(kReapPollMs * 1000);  // real time: the child runs on the real clock
  }
  return 0;
}

}  // namespace

std::vector<std::string> ProcessSplitCommandLine(const char* commandLine) {
  StrList tokens;
  std::vector<std::string> parts;
  SplitTokens(&tokens, commandLine, " \t");
  for (int i = 0; i < StrListCount(&tokens); ++i) parts.emplace_back(StrListGet(&tokens, i));
  StrListFree(&tokens);
  return parts;
}

int ProcessSpawn(const char* program, const std::vector<std::string>& argv, const char* workFolder, pid_t* pid) {
  if (!program || !*program || argv.empty()) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // standard handles only
  if (workFolder) posix_spawn_file_actions_addchdir_np(&actions, workFolder);
  int rc = posix_spawnp(pid, program, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    PlatformSetLastError(PlatformErrorFromErrno(rc));
    return 0;
  }
  PlatformSetLastError(kErrorSuccess);
  return 1;
}

void ProcessDetach(pid_t pid) {
  std::call_once(gReapersOnce, [] { gReapers = ThreadGroupCreate(); });
  ThreadGroupStart(gReapers, ReapProcess, reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
}

int ProcessWaitEnd(pid_t pid, uint64_t timeoutMs) {
  uint64_t start = PlatformTickMs();
  for (;;) {
    pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid) {
      PlatformSetLastError(kErrorSuccess);
      return 1;
    }
    if (done < 0 && errno != EINTR) {  // not our child to wait for
      PlatformSetLastErrorFromErrno();
      return 0;
    }
    if (PlatformTickMs() - start >= timeoutMs) break;
    PlatformSleepMs(kWaitPollMs);
  }
  ProcessDetach(pid);
  PlatformSetLastError(kErrorWaitTimeout);
  return 0;
}
