// Security routines: switching a privilege of the calling thread on or off, the shared
// attributes with which the text log creates its files, and a check whether the calling
// thread's account may access a file in a given way. Privileges are the Linux
// capabilities that stand for them; access rights use Windows masks and are checked
// against the file's permission bits for the effective user.
#pragma once
#include <stdint.h>
#include <sys/types.h>

// Generic rights of an access mask and the file rights they stand for.
enum : uint32_t {
  kGenericRead = 0x80000000u,
  kGenericWrite = 0x40000000u,
  kGenericExecute = 0x20000000u,
  kGenericAll = 0x10000000u,
  kFileGenericRead = 0x00120089u,
  kFileGenericWrite = 0x00120116u,
  kFileGenericExecute = 0x001200A0u,
  kFileAllAccess = 0x001F01FFu,
};

// How the text log creates and opens its file: the permission bits of a new file
// (the process's umask and the folder's default permissions apply on top, so a new
// file gets the default security of the creating account) and whether child
// processes inherit the open file.
struct LogFileAttributes {
  mode_t newFileMode;
  int inheritHandle;
};

// Raises (enable non-zero) or drops (enable 0) the capability that stands for a
// privilege name ("SeShutdownPrivilege" is CAP_SYS_BOOT) in the calling thread's
// effective set. 1 when set; 0 when the name is unknown or has no Linux counterpart,
// or when the process does not hold the capability (it is not in the permitted set).
int EnablePrivilege(const char* privilegeName, int enable);

// The one shared record per process; built on the first call, whose inheritHandle
// flag it keeps. Later calls return the same record unchanged.
const LogFileAttributes* LogFileSecurityAttributes(int inheritHandle);

// 1 when the calling thread's effective user gets the access in *accessMask to the
// file at path. The generic bits of *accessMask are first replaced by the file rights
// they stand for (the mask is changed in place). 0 otherwise, with the reason in the
// thread's last error: 2/3 when the file cannot be found (also logged as
// "GetFileSecurity(1) error"), 5 when the access is denied.
int FileAccessCheck(const char* path, uint32_t* accessMask);
