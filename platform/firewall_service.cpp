// The firewall profile service: "not available" unless a test installs the in-memory
// firewall. The in-memory firewall keeps one profile for the whole process.
#include "platform/firewall_service.h"

#include <mutex>
#include <vector>

namespace {

// Answers firewall requests from one process-wide in-memory state, which exists only between the
// install and remove calls. A caller first obtains a profile, then passes it to the query and
// change functions, and finally releases it. Those functions take the mutex and run a common check
// before they touch the lists. A test can make single steps fail, and can read names and counts
// back without a profile.
struct Program {
  std::u16string path, name;
  bool enabled;
};
struct Port {
  int port, protocol;
  std::u16string name;
  bool enabled;
};

struct FakeFirewall {
  bool installed = false;
  bool on = false;
  std::vector<Program> programs;
  std::vector<Port> ports;
  // One result per step, zeroed at the start, which is the success value, so no step fails until a
  // test asks for it.
  HResult fail[FwFakeStepCount] = {};
};

// Guards gFake. It is not recursive, and Check relies on the caller holding it, so Check must not
// lock it again.
std::mutex gMutex;
FakeFirewall gFake;

// Windows compares program paths without case.
bool SamePath(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    // 'A' is 65 and 'a' is 97, hence the 32. Only ASCII letters are folded; accented letters that
    // differ in case count as different.
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The order decides which error wins: null profile, then thread without an apartment, then no
// firewall installed, then the result set for the step.
HResult Check(PlatformFwProfile* profile, PlatformFwFakeStep step) {
  if (!profile) return kEInvalidArg;
  if (PlatformComMode() == 0) return kCoENotInitialized;
  if (!gFake.installed) return kRegDbEClassNotReg;
  return gFake.fail[step];
}

}  // namespace

// Holds no firewall state: every profile sees the same gFake, so changes made through one show
// through the others.
struct PlatformFwProfile {
  int unused;
};

// Once out is known to be non-null it is cleared, so a failing call leaves null there. On success
// the caller owns the object and must hand it to PlatformFwRelease.
HResult PlatformFwGetCurrentProfile(PlatformFwProfile** out) {
  if (!out) return kEInvalidArg;
  *out = nullptr;
  if (PlatformComMode() == 0) return kCoENotInitialized;
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gFake.installed) return kRegDbEClassNotReg;
  if (gFake.fail[FwFakeGetProfile] != kSOk) return gFake.fail[FwFakeGetProfile];
  *out = new PlatformFwProfile{0};
  return kSOk;
}

void PlatformFwRelease(PlatformFwProfile* profile) { delete profile; }

HResult PlatformFwGetEnabled(PlatformFwProfile* profile, bool* on) {
  std::lock_guard<std::mutex> lock(gMutex);
  HResult hr = Check(profile, FwFakeGetEnabled);
  // A null on is accepted; the caller then gets only the result code.
  if (hr == kSOk && on) *on = gFake.on;
  return hr;
}

HResult PlatformFwFindProgram(PlatformFwProfile* profile, const std::u16string& path, bool* found, bool* enabled) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Lookups have no step of their own: a failure set for FwFakeGetEnabled fails this and the port
  // lookup too. On failure found and enabled are left untouched; on success both are written, so
  // neither may be null.
  HResult hr = Check(profile, FwFakeGetEnabled);
  if (hr != kSOk) return hr;
  *found = *enabled = false;
  for (const Program& p : gFake.programs) {
    if (SamePath(p.path, path)) {
      *found = true;
      *enabled = p.enabled;
    }
  }
  return kSOk;
}

HResult PlatformFwAddProgram(PlatformFwProfile* profile, const std::u16string& path, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(gMutex);
  HResult hr = Check(profile, FwFakeAddProgram);
  if (hr != kSOk) return hr;
  // A refused scope (FwFakeProgramScope) leaves the program's scope as it is: not an error.
  for (Program& p : gFake.programs) {
    if (SamePath(p.path, path)) {  // adding an existing path replaces its entry
      // The new spelling of the path and the new name are both stored, and the entry is enabled.
      // Adding C:\A.EXE and then c:\a.exe leaves one entry.
      p = Program{path, name, true};
      return kSOk;
    }
  }
  gFake.programs.push_back(Program{path, name, true});
  return kSOk;
}

HResult PlatformFwFindPort(PlatformFwProfile* profile, int port, int protocol, bool* found, bool* enabled) {
  std::lock_guard<std::mutex> lock(gMutex);
  HResult hr = Check(profile, FwFakeGetEnabled);
  if (hr != kSOk) return hr;
  *found = *enabled = false;
  for (const Port& p : gFake.ports) {
    // Number and protocol together are the key, so one port number can be listed once for each
    // protocol.
    if (p.port == port && p.protocol == protocol) {
      *found = true;
      *enabled = p.enabled;
    }
  }
  return kSOk;
}

HResult PlatformFwAddPort(PlatformFwProfile* profile, int port, int protocol, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(gMutex);
  HResult hr = Check(profile, FwFakeAddPort);
  if (hr != kSOk) return hr;
  // Unlike a refused program scope, a refused port scope fails the call, and it does so before the
  // list is changed.
  if (gFake.fail[FwFakePortScope] != kSOk) return gFake.fail[FwFakePortScope];
  for (Port& p : gFake.ports) {
    if (p.port == port && p.protocol == protocol) {
      p = Port{port, protocol, name, true};
      return kSOk;
    }
  }
  gFake.ports.push_back(Port{port, protocol, name, true});
  return kSOk;
}

HResult PlatformFwRemovePort(PlatformFwProfile* profile, int port, int protocol) {
  std::lock_guard<std::mutex> lock(gMutex);
  HResult hr = Check(profile, FwFakeRemovePort);
  if (hr != kSOk) return hr;
  for (size_t i = 0; i < gFake.ports.size(); ++i) {
    if (gFake.ports[i].port == port && gFake.ports[i].protocol == protocol) {
      // Erasing shifts the later entries, so the loop ends here. One removal is enough because
      // adding never stores the same key twice.
      gFake.ports.erase(gFake.ports.begin() + static_cast<long>(i));
      return kSOk;
    }
  }
  // Removing a port that is not listed is an error, whereas looking one up is a success with found
  // false.
  return kEFail;
}

void PlatformFwFakeInstall(bool on) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Replaces the whole state, so entries and failures left by an earlier test disappear. Failures
  // must therefore be set after installing.
  gFake = FakeFirewall{};
  gFake.installed = true;
  gFake.on = on;
}

void PlatformFwFakeRemove() {
  std::lock_guard<std::mutex> lock(gMutex);
  gFake = FakeFirewall{};
}

void PlatformFwFakeFail(PlatformFwFakeStep step, HResult result) {
  std::lock_guard<std::mutex> lock(gMutex);
  // The range check keeps FwFakeStepCount, which is no step, from indexing past the array.
  if (step >= 0 && step < FwFakeStepCount) gFake.fail[step] = result;
}

// Skips Check, so it works without a profile or apartment and ignores the failures that were set.
std::u16string PlatformFwFakePortName(int port, int protocol) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (const Port& p : gFake.ports) {
    if (p.port == port && p.protocol == protocol) return p.name;
  }
  return u"";
}

std::u16string PlatformFwFakeProgramName(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (const Program& p : gFake.programs) {
    if (SamePath(p.path, path)) return p.name;
  }
  return u"";
}

int PlatformFwFakeEntryCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  // Counts what is listed now: replacing an entry leaves the number unchanged and removing a port
  // lowers it.
  return static_cast<int>(gFake.programs.size() + gFake.ports.size());
}
