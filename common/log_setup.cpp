// Setting up a copy of the text log on its first line: the MutexNoLog check, the file
// path, the console echo, the log lock, then the rotation and (deferred mode) the
// writer thread. Also where the log lives and the MutexNoLog lock file.
//
// MutexNoLog is a lock file in the per-user runtime folder. A process that switches
// logging off holds a shared flock on it for the rest of its life; a copy that sets up
// probes it with a non-blocking exclusive flock, which fails exactly while some process
// holds it, and then takes a shared lock of its own, so that the switch stays alive as
// long as any silenced copy runs. Probes take turns through a second lock file, so two
// probes never mistake each other for a holder.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/log_internal.h"
#include "common/owner_lock.h"
#include "common/strings.h"
#include "platform/folders.h"
#include "platform/own_place.h"

namespace {

constexpr const char* kNoLogMutexName = "/MutexNoLog";
constexpr const char* kNoLogProbeName = "/MutexNoLog.probe";
// Probes hold their locks for a moment only; a process that stops meanwhile is not
// waited for longer than this.
constexpr uint32_t kNoLogProbeWaitMs = 5000;
constexpr const char* kLogSubfolder = "log/";
// No folder at all: the path is left without one and every write fails (reported).
constexpr const char* kLastResortFolder = "";

thread_local bool tInSetUp = false;

// folder + "log/" made when missing (an existing folder counts as made). Nobody but
// its owner may write to it, or another user could swap the log for a link or a FIFO.
bool MakeLogSubfolder(std::string& folder) {
  folder += kLogSubfolder;
  return PlatformMakeOwnedFolder(folder.c_str()) != 0;
}

std::string FindLogFolder(int mode, ModuleHandle module) {
  char buf[kLogPathSize];
  std::string folder;
  if (mode == LogModeModuleFolder) {
    // Only a folder of this user that no one else may write to holds the log and its lock.
    if (ModuleFolder(module, buf, sizeof buf) && PlatformFolderIsOwned(buf)) return buf;
    return kLastResortFolder;
  }
  if (AppDataFolder(buf, sizeof buf, mode == LogModeUserAppData ? AppDataModeUser : AppDataModeCommon)) {
    folder = buf;
    if (MakeLogSubfolder(folder)) return folder;
  }
  // Never the program's folder (a system folder such as /usr/bin for a program run as
  // root): the user's own state folder.
  if (UserStateFolder(buf, sizeof buf)) {
    folder = buf;
    if (MakeLogSubfolder(folder)) return folder;
  }
  return kLastResortFolder;
}

std::string RuntimePath(const char* name) {
  char folder[kLogPathSize];
  if (!PlatformRuntimeFolder(folder, sizeof folder)) return std::string();
  return std::string(folder) + name;
}

// A lock file of ours in the runtime folder; anything else planted at its name is
// cleared away (and so never found, nor held by someone else).
int OpenLockFile(const std::string& path, int flags) {
  if (path.empty()) return -1;
  return OwnPlaceOpenFile(path.c_str(), flags | O_RDONLY);
}

}  // namespace

size_t LogFolder(char* out, size_t size) {
  LogState& state = LogGetState();
  std::string folder = FindLogFolder(state.mode.load(), state.module.load());
  if (out && size) StrLCopy(out, folder.c_str(), size);
  return folder.size();
}

int LogFilePath(char* out, size_t size, const char* name) {
  char buf[kLogPathSize];
  LogFolder(buf, sizeof buf);
  std::string path = buf;
  if (path.empty()) {  // no folder could be had: no path, so no file lands elsewhere
    if (out && size) out[0] = 0;
    return 0;
  }
  if (name) {
    path += name;
  } else {
    char file[kLogPathSize];
    if (!ModuleFileName(LogGetState().module.load(), file, sizeof file)) file[0] = 0;
    PathSetExtension(file, sizeof file, ".log");
    path += file;
  }
  bool fits = path.size() < kLogPathSize;
  if (out && size) {
    if (fits) {
      StrLCopy(out, path.c_str(), size);
    } else {
      out[0] = 0;
    }
  }
  return fits ? 1 : 0;
}

int LogNoLogMutexFound(LogState& state) {
  int fd = OpenLockFile(RuntimePath(kNoLogMutexName), 0);
  if (fd < 0) return 0;
  int probe = OpenLockFile(RuntimePath(kNoLogProbeName), O_CREAT);
  if (probe >= 0) OwnerLockTake(probe, LOCK_EX, kNoLogProbeWaitMs);
  int found = 0;
  if (LogFlock(fd, LOCK_EX | LOCK_NB) != 0) {
    found = errno == EWOULDBLOCK;
  } else {
    flock(fd, LOCK_UN);
  }
  if (found && !OwnerLockTake(fd, LOCK_SH, kNoLogProbeWaitMs)) found = 0;
  if (probe >= 0) close(probe);
  if (found && state.noLogFd < 0) {
    state.noLogFd = fd;  // kept open: this copy keeps the switch alive
  } else {
    close(fd);
  }
  return found;
}

void LogNoLogMutexCreate(LogState& state) {
  std::lock_guard<std::mutex> guard(state.setUpGuard);
  if (state.noLogFd >= 0) return;
  int fd = OpenLockFile(RuntimePath(kNoLogMutexName), O_CREAT);
  if (fd < 0) return;
  if (!OwnerLockTake(fd, LOCK_SH, kNoLogProbeWaitMs)) {
    close(fd);
    return;
  }
  state.noLogFd = fd;
}

void LogPlaceNotices() {
  static thread_local bool tWriting = false;
  if (tWriting || tInSetUp || !OwnPlaceNoticePending()) return;
  tWriting = true;
  char notice[512];
  while (OwnPlaceTakeNotice(notice, sizeof notice)) LogPrintf("warning: %s", notice);
  tWriting = false;
}

int LogSetUp() {
  LogState& state = LogGetState();
  if (tInSetUp) return 0;  // a line from the set-up itself, before the path is known
  {
    std::lock_guard<std::mutex> guard(state.setUpGuard);
    if (state.pathReady.load(std::memory_order_acquire)) return 1;
    if (state.mode.load() == LogModeOff) return 0;
    tInSetUp = true;
    if (LogNoLogMutexFound(state)) {
      state.mode.store(LogModeOff);
      tInSetUp = false;
      return 0;
    }
    LogFilePath(state.path, sizeof state.path, nullptr);
    state.fileGeneration.fetch_add(1);  // a file kept open for an earlier path is let go
    state.echo.store(fcntl(STDOUT_FILENO, F_GETFD) != -1 ? 1 : 0);
    std::call_once(state.lockReady, [&state] { LockInit(&state.lock); });
    LogInstallForkHandlers();
    state.pathReady.store(1, std::memory_order_release);
    tInSetUp = false;
  }
  // From here on lines of every thread, this one included, are written normally: first
  // what the set-up found taken (the runtime folder, a lock file).
  LogPlaceNotices();
  LogRotate(state.path);
  if ((state.flags.load() & LogFlagDeferred) && !state.writerStarted.exchange(1)) LogStartWriter();
  return 1;
}
