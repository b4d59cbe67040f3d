// Firewall exceptions over the platform's firewall profile service.
#include "dialog/framework/firewall.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <string>

#include "common/log.h"
#include "common/strings.h"

namespace {

// Manages program and port exceptions through the platform's firewall profile, and probes for the
// HTTP server library. The Firewall calls each open a profile, do one thing with it and close it
// again, so no profile outlives a call; most run their step through WithProfileWhenOn, which turns
// COM results into 1 or 0. The Fw calls below them work on a profile the caller holds and look
// before they add or remove. Open and close share a per-thread flag, so both must run on the same
// thread.
const char kTempExceptionName[] = "TELMORA Server";
constexpr size_t kPathBytes = 520;  // 259 characters and a terminator
constexpr size_t kNameBytes = 256;  // 127 characters and a terminator

// The HTTP server interface library; a test may name another file to probe.
const char kHttpApiLibrary[] = "HTTPAPI.dll";

// Gives StrToWide a zero-filled buffer of bytes / 2 units (520 bytes make 260), then cuts the
// string at the first zero so that its size matches the text. Null becomes an empty string.
std::u16string Widen(const char* text, size_t bytes) {
  std::u16string wide(bytes / 2, u'\0');
  StrToWide(wide.data(), bytes, text ? text : "");
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

// Opens the profile, runs the action while the firewall is on, closes the profile.
// With the firewall off the action is skipped and the result is 1.
template <typename Action>
int WithProfileWhenOn(Action action) {
  FwProfile* profile = FwProfileOpen();
  if (!profile) return 0;
  int on = 0;
  HResult hr = FwIsEnabled(profile, &on);
  int result = 0;
  // A failed state query gives 0 without running the action; only a firewall known to be off
  // counts as success.
  if (HResultSucceeded(hr)) result = on ? (HResultSucceeded(action(profile)) ? 1 : 0) : 1;
  FwProfileClose(profile);
  return result;
}

// Tells FwProfileClose whether this thread owes an uninitialize. There is one flag per thread, so
// a profile must be closed before the next is opened.
thread_local bool tStartedApartment = false;

}  // namespace

HResult FwGetProfile(FwProfile** out) { return PlatformFwGetCurrentProfile(out); }

HResult FwIsEnabled(FwProfile* profile, int* on) {
  bool value = false;
  HResult hr = PlatformFwGetEnabled(profile, &value);
  if (HResultSucceeded(hr) && on) *on = value ? 1 : 0;
  return hr;
}

HResult FwProgramEnabled(FwProfile* profile, const char16_t* programPath, int* enabled) {
  if (!programPath || !enabled) return kEInvalidArg;
  *enabled = 0;
  bool found = false, on = false;
  HResult hr = PlatformFwFindProgram(profile, programPath, &found, &on);
  if (HResultSucceeded(hr)) *enabled = found && on ? 1 : 0;
  return hr;
}

HResult FwAddProgram(FwProfile* profile, const char16_t* programPath, const char16_t* name) {
  // A missing or empty name is answered with the out-of-memory code, before the profile is
  // touched.
  if (!programPath || !name || !*name) return kEOutOfMemory;
  int enabled = 0;
  HResult hr = FwProgramEnabled(profile, programPath, &enabled);
  // An enabled entry is left as it is and reported as success; one that is absent or disabled goes
  // on to the add.
  if (!HResultSucceeded(hr) || enabled) return hr;
  return PlatformFwAddProgram(profile, programPath, name);
}

HResult FwPortEnabled(FwProfile* profile, int port, int protocol, int* enabled) {
  if (!enabled) return kEInvalidArg;
  *enabled = 0;
  bool found = false, on = false;
  HResult hr = PlatformFwFindPort(profile, port, protocol, &found, &on);
  if (HResultSucceeded(hr)) *enabled = found && on ? 1 : 0;
  return hr;
}

HResult FwAddPort(FwProfile* profile, int port, int protocol, const char16_t* name) {
  if (!name || !*name) return kEOutOfMemory;
  int enabled = 0;
  HResult hr = FwPortEnabled(profile, port, protocol, &enabled);
  if (!HResultSucceeded(hr) || enabled) return hr;
  return PlatformFwAddPort(profile, port, protocol, name);
}

HResult FwRemovePort(FwProfile* profile, int port, int protocol) {
  int enabled = 0;
  HResult hr = FwPortEnabled(profile, port, protocol, &enabled);
  // Nothing enabled means nothing to remove, which is success; a disabled entry stays in the
  // profile.
  if (!HResultSucceeded(hr) || !enabled) return hr;
  return PlatformFwRemovePort(profile, port, protocol);
}

void FwRelease(FwProfile* profile) {
  if (profile) PlatformFwRelease(profile);
}

FwProfile* FwProfileOpen() {
  HResult hr = PlatformComInitialize(ComInitApartmentThreaded | ComInitDisableOle1Dde);
  if (hr != kRpcEChangedMode && !HResultSucceeded(hr)) return nullptr;
  // In the changed-mode case COM was not initialised by this call, so it must not be uninitialised
  // either. Every successful initialise needs its counterpart, also on the failure path below.
  bool started = hr != kRpcEChangedMode;
  FwProfile* profile = nullptr;
  if (!HResultSucceeded(FwGetProfile(&profile))) {
    if (started) PlatformComUninitialize();
    return nullptr;
  }
  tStartedApartment = started;
  return profile;
}

void FwProfileClose(FwProfile* profile) {
  // The profile is released first, while its apartment still exists.
  FwRelease(profile);
  if (tStartedApartment) PlatformComUninitialize();
  tStartedApartment = false;
}

int FirewallAllowProgram(const char* programPath, const char* displayName) {
  std::u16string path = Widen(programPath, kPathBytes), name = Widen(displayName, kNameBytes);
  return WithProfileWhenOn([&](FwProfile* p) { return FwAddProgram(p, path.c_str(), name.c_str()); });
}

int FirewallProgramAllowed(const char* programPath) {
  std::u16string path = Widen(programPath, kPathBytes);
  return WithProfileWhenOn([&](FwProfile* p) {
    int enabled = 0;
    HResult hr = FwProgramEnabled(p, path.c_str(), &enabled);
    // "Not enabled" is a successful query, so it is turned into a failure code to make the wrapper
    // return 0.
    return HResultSucceeded(hr) && !enabled ? kEFail : hr;
  });
}

int FirewallOpenPort(int protocol, int port, const char* name) {
  std::u16string wide = Widen(name, kNameBytes);
  return WithProfileWhenOn([&](FwProfile* p) { return FwAddPort(p, port, protocol, wide.c_str()); });
}

int FirewallClosePort(int protocol, int port) {
  return WithProfileWhenOn([&](FwProfile* p) { return FwRemovePort(p, port, protocol); });
}

// Asks about the port even when the firewall is off. The result says only whether the queries
// worked; the answer is in *open, which stays unwritten if an earlier step fails.
int FirewallPortOpen(int protocol, int port, int* open) {
  FwProfile* profile = FwProfileOpen();
  if (!profile) return 0;
  int on = 0;
  int result = HResultSucceeded(FwIsEnabled(profile, &on)) &&
               HResultSucceeded(FwPortEnabled(profile, port, protocol, open));
  FwProfileClose(profile);
  return result;
}

// Returns 1 only when the open step ran and succeeded; a port already open gives 0 without a log
// line, so the caller can tell that there is no exception of its own to close.
int FirewallTempPortOpen(int port, int logFailures) {
  int open = 0;
  if (!FirewallPortOpen(kFwProtocolTcp, port, &open) || open) return 0;
  unsigned shown = static_cast<uint16_t>(port);
  if (FirewallOpenPort(kFwProtocolTcp, port, kTempExceptionName)) {
    LogPrintf("created temporary firewall exception for port %d", shown);
    return 1;
  }
  if (logFailures) LogPrintf("error creating temporary firewall exception for port %d", shown);
  return 0;
}

// The exception is found by port and protocol, not by name, so call this only after
// FirewallTempPortOpen returned 1 for the port.
int FirewallTempPortClose(int port, int logFailures) {
  unsigned shown = static_cast<uint16_t>(port);
  if (FirewallClosePort(kFwProtocolTcp, port)) {
    LogPrintf("removed temporary firewall exception for port %d", shown);
    return 1;
  }
  if (logFailures) LogPrintf("error removing temporary firewall exception for port %d", shown);
  return 0;
}

int HttpServerApiVersion() {
  const char* override = getenv("ORVA_HTTPAPI_LIBRARY");
  void* library = dlopen(override && *override ? override : kHttpApiLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return 0;
  // The version is inferred from one exported function: present means 2, absent means 1.
  int version = dlsym(library, "HttpSetUrlGroupProperty") ? 2 : 1;
  dlclose(library);
  return version;
}

int HexNibble(unsigned char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  // For example 'c' gives 2 + 10 = 12.
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  // The same result as for '0', so a caller that must reject bad digits has to check them first.
  return 0;
}
