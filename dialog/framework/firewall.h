// Firewall exceptions for a server that must be reachable: authorise a program, open
// and close a port in the firewall's current profile, open a TCP port for the time of
// a service under the name "TELMORA Server"; and a probe for the HTTP server interface.
// On Linux the firewall service is not available, so the whole operations give 0 (and
// the profile operations the "class not registered" result) unless a backend is there.
#pragma once
#include <stdint.h>

#include "platform/com_apartment.h"
#include "platform/firewall_service.h"

typedef PlatformFwProfile FwProfile;

constexpr int kFwProtocolTcp = 6;

// Operations on a profile (16-bit texts; COM result codes).
HResult FwGetProfile(FwProfile** out);
HResult FwIsEnabled(FwProfile* profile, int* on);
HResult FwProgramEnabled(FwProfile* profile, const char16_t* programPath, int* enabled);
HResult FwAddProgram(FwProfile* profile, const char16_t* programPath, const char16_t* name);
HResult FwPortEnabled(FwProfile* profile, int port, int protocol, int* enabled);
HResult FwAddPort(FwProfile* profile, int port, int protocol, const char16_t* name);
HResult FwRemovePort(FwProfile* profile, int port, int protocol);
void FwRelease(FwProfile* profile);

// Starts a single-threaded apartment on the thread (a thread already in the other
// mode keeps it) and opens the current profile; null on failure.
FwProfile* FwProfileOpen();
// Releases the profile and ends the apartment that FwProfileOpen started.
void FwProfileClose(FwProfile* profile);

// Whole operations (8-bit texts): 1 on success, 0 on failure or without a profile.
int FirewallAllowProgram(const char* programPath, const char* displayName);
int FirewallProgramAllowed(const char* programPath);
int FirewallOpenPort(int protocol, int port, const char* name);
int FirewallClosePort(int protocol, int port);
int FirewallPortOpen(int protocol, int port, int* open);

// The temporary exception "TELMORA Server" for a TCP port, with log lines.
int FirewallTempPortOpen(int port, int logFailures);
int FirewallTempPortClose(int port, int logFailures);

// 0 without the HTTP server interface library, 2 when it has the version 2.0 calls,
// else 1. The library is loaded by name, probed and released at once.
int HttpServerApiVersion();

// 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', 0 for any other character.
int HexNibble(unsigned char ch);
