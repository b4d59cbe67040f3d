// Security routines: privileges as capabilities (the kernel's own status lines are the
// oracle), the shared log-file attributes, and access checks compared with what
// open() grants to an unprivileged account.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/security.h"
#include "platform/last_error.h"
#include "tests/common/support/log_capture.h"
#include "tests/common/support/log_test_env.h"

namespace {

// A capability set of the calling thread as the kernel shows it ("CapPrm", "CapEff").
uint64_t ThreadCapabilities(const char* field) {
  // Capabilities belong to a thread, not to the process, so the status of the calling thread is
  // the one to read.
  std::ifstream in("/proc/thread-self/status");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 is a prefix test, and the colon keeps a longer field name from
    // matching. What follows is a hexadecimal mask.
    if (line.rfind(std::string(field) + ":", 0) == 0) return std::stoull(line.substr(strlen(field) + 1), nullptr, 16);
  }
  // A field that is not found reads as an empty set, so Has answers false for it.
  return 0;
}

// Bit n of the mask stands for capability n: CAP_SYS_BOOT is 22, so a mask of 0x400000 contains
// it.
bool Has(const char* field, int capability) { return (ThreadCapabilities(field) >> capability) & 1; }

// Removes a capability from the calling thread's permitted and effective sets.
void DropCapability(int capability) {
  // Process id 0 means the calling thread. Version 3 of the interface carries 64 bits in two
  // 32-bit elements, hence the array of two.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  // The current sets are fetched first so that only the one bit changes and the others are written
  // back as they were.
  syscall(SYS_capget, &header, data);
  // Capability 22 is bit 22 of element 0. It has to leave both sets, since the kernel refuses an
  // effective capability that is not permitted.
  data[capability / 32].permitted &= ~(1u << (capability % 32));
  data[capability / 32].effective &= ~(1u << (capability % 32));
  syscall(SYS_capset, &header, data);
}

// Used as user id and as group id.
const uid_t kNobody = 65534;

}  // namespace

TEST(Security, EnablePrivilegeFollowsThePermittedSet) {
  // The outcome depends on the account that runs the tests, so the expectation comes from the
  // kernel's view instead of being fixed.
  bool held = Has("CapPrm", CAP_SYS_BOOT);
  EXPECT_EQ(EnablePrivilege("SeShutdownPrivilege", 0), held ? 1 : 0);
  if (held) {
    EXPECT_FALSE(Has("CapEff", CAP_SYS_BOOT));
    // Disabled in the token but held: enabling works again.
    EXPECT_EQ(EnablePrivilege("SeShutdownPrivilege", 1), 1);
    EXPECT_TRUE(Has("CapEff", CAP_SYS_BOOT));
  } else {
    // Two failures are kept apart: 1300 for a known privilege that is not held, 1313 for a name
    // that is not known.
    EXPECT_EQ(PlatformGetLastError(), 1300u);
  }
  EXPECT_EQ(EnablePrivilege("SeNoSuchPrivilege", 1), 0);
  EXPECT_EQ(PlatformGetLastError(), 1313u);
  EXPECT_EQ(EnablePrivilege(nullptr, 1), 0);
}

TEST(Security, EnablePrivilegeRefusesWhatTheAccountLacks) {
  // The body runs in a child process. A dropped permitted capability cannot simply be taken back,
  // so doing this in the test process would affect the tests after it.
  EXPECT_EXIT(
      {
        DropCapability(CAP_SYS_BOOT);
        int result = EnablePrivilege("SeShutdownPrivilege", 1);
        _exit(result == 0 && PlatformGetLastError() == 1300u && !Has("CapEff", CAP_SYS_BOOT) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Security, LogFileAttributesKeepTheFirstCallersFlag) {
  const LogFileAttributes* first = LogFileSecurityAttributes(1);
  // The flag is read back, not assumed to be 1, because an earlier call in the same process may
  // already have fixed it. Asking for the opposite then shows that later wishes are ignored.
  int flag = first->inheritHandle;
  const LogFileAttributes* second = LogFileSecurityAttributes(!flag);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->inheritHandle, flag);
  EXPECT_EQ(second->newFileMode, 0666u);
}

TEST(Security, AccessCheckMapsGenericRights) {
  LogTestEnv env;
  std::string file = env.root() + "/f";
  ASSERT_EQ(close(open(file.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
  struct Case {
    uint32_t mask;
    uint32_t mapped;
  } cases[] = {
      {kGenericRead, 0x00120089u},
      {kGenericWrite, 0x00120116u},
      {kGenericRead | kGenericWrite, 0x0012019Fu},
      {kGenericAll, 0x001F01FFu},
      {0x00000001u, 0x00000001u},  // specific rights stay as they are
  };
  for (const Case& c : cases) {
    uint32_t mask = c.mask;
    // Only the mapping counts here, so the answer is ignored. The call rewrites the mask in place,
    // which is why each case works on a copy. Combined rights map to the union: 0x00120089 |
    // 0x00120116 is 0x0012019F.
    FileAccessCheck(file.c_str(), &mask);
    EXPECT_EQ(mask, c.mapped) << std::hex << c.mask;
  }
}

TEST(Security, AccessCheckOfAMissingFileIsLogged) {
  LogTestEnv env;
  LogCapture log;
  uint32_t mask = kGenericRead;
  EXPECT_EQ(FileAccessCheck((env.root() + "/missing").c_str(), &mask), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorFileNotFound);
  EXPECT_TRUE(log.Contains("GetFileSecurity(1) error"));
}

// The child of AccessCheckAgreesWithOpen: drops to an unprivileged account and counts
// the answers that differ from what open() grants; exits with that count (2 when the
// account cannot be switched).
const mode_t kModes[] = {0000, 0400, 0200, 0600, 0700, 0500, 0100, 0044};

[[noreturn]] void CompareWithOpen(const std::string& folder) {
  // The group has to change first: once the user id is no longer root, setgid would be refused.
  // Without root the child stays with its own account.
  if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
  struct Ask {
    uint32_t mask;
    int flags;
  };
  const Ask asks[] = {{kGenericRead, O_RDONLY}, {kGenericWrite, O_WRONLY}, {kGenericRead | kGenericWrite, O_RDWR}};
  int wrong = 0;
  for (mode_t mode : kModes) {
    // The name holds the mode in decimal, so 0400 becomes "m256"; the parent builds the names the
    // same way.
    std::string file = folder + "/m" + std::to_string(mode);
    for (const Ask& ask : asks) {
      int fd = open(file.c_str(), ask.flags);
      int granted = fd >= 0;
      if (fd >= 0) close(fd);
      uint32_t mask = ask.mask;
      int result = FileAccessCheck(file.c_str(), &mask);
      // A refusal has to match open() and also leave kErrorAccessDenied behind.
      if (result != granted || (!result && PlatformGetLastError() != kErrorAccessDenied)) {
        fprintf(stderr, "mode %o mask %x: check %d, open %d\n", mode, ask.mask, result, granted);
        ++wrong;
      }
    }
    uint32_t mask = kGenericExecute;
    // open() has no flag that asks for execution, so the owner's execute bit is the reference. It
    // is the right one because the account owns the files. For the same reason 0044 grants
    // nothing: the owner's bits decide, even where group and others may read.
    if (FileAccessCheck(file.c_str(), &mask) != ((mode & 0100) ? 1 : 0)) {
      fprintf(stderr, "mode %o execute\n", mode);
      ++wrong;
    }
  }
  // An exit status keeps only 8 bits, so a count of 256 would look like success without the cap.
  _exit(wrong > 100 ? 100 : wrong);
}

TEST(Security, AccessCheckAgreesWithOpen) {
  LogTestEnv env;
  // The unprivileged child must be able to pass through this folder to reach the files.
  chmod(env.root().c_str(), 0755);
  for (mode_t mode : kModes) {
    std::string file = env.root() + "/m" + std::to_string(mode);
    ASSERT_EQ(close(open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    // Set separately because the umask may clear bits from the mode given to open().
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    // Only root can give files away. Otherwise they already belong to the account that the child
    // keeps, so the child is the owner either way.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
  }
  EXPECT_EXIT(CompareWithOpen(env.root()), testing::ExitedWithCode(0), "");
}
