// Privileges as capabilities (capget/capset on the calling thread), the log file's
// creation attributes, and access checks with faccessat for the effective user.
#include "common/security.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

#include "common/log.h"
#include "platform/last_error.h"

namespace {

// Translates Windows-style security requests into Linux calls and reports failures through the
// thread's last error. EnablePrivilege looks its name up in a table of these pairs, then reads the
// thread's capability sets, changes one effective bit and writes them back. FileAccessCheck
// expands generic rights into file rights and reduces those to read, write and execute for
// faccessat. The log attributes are independent of both: one static record, built once and shared
// by its callers.
struct PrivilegeCapability {
  const char* name;
  int capability;
};

const uint32_t kErrorNotAllAssigned = 1300;   // the account does not hold the privilege
const uint32_t kErrorNoSuchPrivilege = 1313;  // the name is not a known privilege

// Windows privileges with a clear Linux counterpart.
const PrivilegeCapability kPrivileges[] = {
    {"SeShutdownPrivilege", CAP_SYS_BOOT},
    {"SeSystemtimePrivilege", CAP_SYS_TIME},
    {"SeDebugPrivilege", CAP_SYS_PTRACE},
    {"SeBackupPrivilege", CAP_DAC_READ_SEARCH},
    {"SeRestorePrivilege", CAP_DAC_OVERRIDE},
    {"SeTakeOwnershipPrivilege", CAP_CHOWN},
    {"SeIncreaseBasePriorityPrivilege", CAP_SYS_NICE},
};

// Access-mask bits per Linux access mode (the folder rights share these bits).
const uint32_t kReadRights = 0x0001u | 0x0008u;            // read data / list folder, read EA
// One of these bits is enough to ask for W_OK, so append alone (0x0004) needs full write
// permission.
const uint32_t kWriteRights = 0x0002u | 0x0004u | 0x0010u;  // write data, append data, write EA
const uint32_t kExecuteRights = 0x0020u;                    // execute / traverse

}  // namespace

int EnablePrivilege(const char* privilegeName, int enable) {
  // -1 means no match, since 0 is a real capability (CAP_CHOWN). A null name also stays at -1 and
  // is reported as unknown.
  int capability = -1;
  for (const PrivilegeCapability& p : kPrivileges) {
    if (privilegeName && strcmp(p.name, privilegeName) == 0) capability = p.capability;
  }
  if (capability < 0) {
    PlatformSetLastError(kErrorNoSuchPrivilege);
    return 0;
  }
  __user_cap_header_struct header;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
  memset(&header, 0, sizeof header);
  memset(data, 0, sizeof data);
  header.version = _LINUX_CAPABILITY_VERSION_3;
  // Pid 0 means the calling thread; other threads of the process keep their own sets.
  header.pid = 0;
  if (syscall(SYS_capget, &header, data) != 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  // Version 3 spreads the capabilities over two 32-bit words: CAP_SYS_BOOT (22) is bit 22 of word
  // 0.
  int word = capability / 32;
  uint32_t bit = 1u << (capability % 32);
  // Tested for dropping as well, so switching off a privilege that is not permitted also returns
  // 0.
  if (!(data[word].permitted & bit)) {
    PlatformSetLastError(kErrorNotAllAssigned);
    return 0;
  }
  if (enable) {
    data[word].effective |= bit;
  } else {
    data[word].effective &= ~bit;
  }
  // capset replaces the permitted and inheritable sets too, so data must still hold what capget
  // read for them.
  if (syscall(SYS_capset, &header, data) != 0) {
    PlatformSetLastErrorFromErrno();
    return 0;
  }
  PlatformSetLastError(kErrorSuccess);
  return 1;
}

const LogFileAttributes* LogFileSecurityAttributes(int inheritHandle) {
  static LogFileAttributes attributes;
  static std::once_flag built;
  std::call_once(built, [inheritHandle] {
    attributes.newFileMode = 0666;
    attributes.inheritHandle = inheritHandle;
  });
  return &attributes;
}

int FileAccessCheck(const char* path, uint32_t* accessMask) {
  struct stat st;
  if (!path || stat(path, &st) != 0) {
    // With a null path stat never ran and errno would be stale.
    if (!path) errno = ENOENT;
    uint32_t code = PlatformSetLastErrorFromErrno();
    LogPrintf("GetFileSecurity(1) error");
    // Set again because logging may have changed the last error in between.
    PlatformSetLastError(code);
    return 0;
  }
  uint32_t mask = accessMask ? *accessMask : 0;
  if (mask & kGenericRead) mask |= kFileGenericRead;
  if (mask & kGenericWrite) mask |= kFileGenericWrite;
  if (mask & kGenericExecute) mask |= kFileGenericExecute;
  if (mask & kGenericAll) mask |= kFileAllAccess;
  // The generic bits go only after all four are expanded: 0x80000000 becomes 0x00120089, whose
  // bits 0x0001 and 0x0008 then ask for R_OK alone.
  mask &= ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if (accessMask) *accessMask = mask;

  int mode = 0;
  if (mask & kReadRights) mode |= R_OK;
  if (mask & kWriteRights) mode |= W_OK;
  if (mask & kExecuteRights) mode |= X_OK;
  // A null accessMask, or a mask with only other rights such as 0x0080, tests just that the file
  // exists.
  if (mode == 0) mode = F_OK;
  if (faccessat(AT_FDCWD, path, mode, AT_EACCESS) != 0) {
    PlatformSetLastError(errno == EACCES || errno == EPERM || errno == EROFS ? kErrorAccessDenied
                                                                              : PlatformErrorFromErrno(errno));
    return 0;
  }
  PlatformSetLastError(kErrorSuccess);
  return 1;
}
