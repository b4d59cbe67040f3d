// The firewall's current profile, as the classic firewall interface shows it: whether
// the firewall is on, the authorised programs and the globally open ports. Linux has no
// such service: without an installed backend every request answers that the class is
// not registered ("not available"). Tests install an in-memory firewall.
// Every call needs the calling thread to be in a component apartment.
#pragma once
#include <stdint.h>

#include <string>

#include "platform/com_apartment.h"

struct PlatformFwProfile;

HResult PlatformFwGetCurrentProfile(PlatformFwProfile** out);
void PlatformFwRelease(PlatformFwProfile* profile);
HResult PlatformFwGetEnabled(PlatformFwProfile* profile, bool* on);
// found is false (and the result success) when the collection does not hold the item.
HResult PlatformFwFindProgram(PlatformFwProfile* profile, const std::u16string& path, bool* found, bool* enabled);
HResult PlatformFwAddProgram(PlatformFwProfile* profile, const std::u16string& path, const std::u16string& name);
HResult PlatformFwFindPort(PlatformFwProfile* profile, int port, int protocol, bool* found, bool* enabled);
HResult PlatformFwAddPort(PlatformFwProfile* profile, int port, int protocol, const std::u16string& name);
HResult PlatformFwRemovePort(PlatformFwProfile* profile, int port, int protocol);

// --- the in-memory firewall for tests ---------------------------------------------
enum PlatformFwFakeStep {
  FwFakeGetProfile,
  FwFakeGetEnabled,
  FwFakeAddProgram,
  FwFakeProgramScope,
  FwFakeAddPort,
  FwFakePortScope,
  FwFakeRemovePort,
  FwFakeStepCount,
};
// Installs an empty in-memory firewall, switched on or off.
void PlatformFwFakeInstall(bool on);
// Back to "not available".
void PlatformFwFakeRemove();
// Makes one step fail with the given result (kSOk clears it).
void PlatformFwFakeFail(PlatformFwFakeStep step, HResult result);
// The name of an open port, or of an authorised program; "" when absent.
std::u16string PlatformFwFakePortName(int port, int protocol);
std::u16string PlatformFwFakeProgramName(const std::u16string& path);
// Entries added so far, for tests that check that nothing changed.
int PlatformFwFakeEntryCount();
