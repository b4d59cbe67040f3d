// The machine's and the account's names: the log text "logged in as computer\user" and
// the account in the "computer\user" form that the old platform called SAM-compatible.
#include <limits.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/strings.h"
#include "common/system.h"
#include "common/system_output.h"
#include "platform/last_error.h"

namespace {

std::string ComputerName() {
  char host[HOST_NAME_MAX + 1] = {0};
  if (gethostname(host, sizeof host - 1) != 0) return std::string();
  return host;
}

// The name of the effective user; its number when the user database has no entry.
std::string UserName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char scratch[4096];
  if (getpwuid_r(geteuid(), &pw, scratch, sizeof scratch, &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(static_cast<unsigned long>(geteuid()));
}

std::string SamName() { return ComputerName() + "\\" + UserName(); }

}  // namespace


void SystemUserText(FILE* stream, char* buf, size_t size) {
  const std::string sam = SamName();
  SystemEmitText(stream, sam.c_str(), ("logged in as " + sam).c_str(), buf, size, ("User: " + sam).c_str());
}

// The account name for a buffer of size characters in sam; 0 (last error set) for a
// missing buffer or size, or a name that does not fit.
static int SamNameFor(bool haveBuffer, size_t size, std::string* sam) {
  if (!haveBuffer || size == 0) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  *sam = SamName();
  if (sam->size() + 1 > size) {
    PlatformSetLastError(kErrorMoreData);
    return 0;
  }
  return 1;
}

int GetUserSamName(char* buf, size_t size) {
  if (buf && size) buf[0] = 0;
  std::string sam;
  if (!SamNameFor(buf != nullptr, size, &sam)) return 0;
  StrLCopy(buf, sam.c_str(), size);
  return 1;
}

int GetUserSamNameW(char16_t* buf, size_t size) {
  if (buf && size) buf[0] = 0;
  std::string sam;
  if (!SamNameFor(buf != nullptr, size, &sam)) return 0;
  StrToWide(buf, size * sizeof(char16_t), sam.c_str());
  return 1;
}
