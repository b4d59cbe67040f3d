// Texts about the machine for the log: the processor's name and count (from the
// kernel's processor table) and the operating system's name with the kernel release.
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>

#include <string>

#include "common/strings.h"
#include "common/system.h"
#include "common/system_output.h"

namespace {

constexpr int kMaxProcessors = 64;
constexpr size_t kCpuTextSize = 128;
constexpr size_t kOsTextSize = 257;

// The text behind "key:" of a line such as "model name\t: Some CPU", tidied.
std::string ValueAfterColon(const char* line) {
  const char* colon = strchr(line, ':');
  char value[kCpuTextSize];
  StrLCopy(value, colon ? colon + 1 : "", sizeof value);
  value[strcspn(value, "\n")] = 0;
  StrCollapseSpaces(value);
  return value;
}

// The PRETTY_NAME of /etc/os-release without its quotes; empty when missing.
std::string OsName() {
  FILE* f = fopen("/etc/os-release", "r");
  if (!f) f = fopen("/usr/lib/os-release", "r");
  if (!f) return std::string();
  char line[512];
  char value[kOsTextSize] = "";
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "PRETTY_NAME=", 12) != 0) continue;
    StrLCopy(value, line + 12, sizeof value);
    value[strcspn(value, "\n")] = 0;
    StrTrimChars(value, "\"'", "\"'");
    StrTrimSpace(value);
    break;
  }
  fclose(f);
  return value;
}

}  // namespace

void SystemCpuText(FILE* stream, char* buf, size_t size) {
  FILE* f = fopen("/proc/cpuinfo", "r");
  if (!f) return;
  char line[512];
  std::string name;
  int count = 0;
  while (count < kMaxProcessors && fgets(line, sizeof line, f)) {
    if (strncmp(line, "model name", 10) != 0) continue;
    name = ValueAfterColon(line);
    ++count;
  }
  fclose(f);
  if (count == 0) return;
  char text[kCpuTextSize];
  if (count == 1) {
    snprintf(text, sizeof text, "CPU: %s", name.c_str());
  } else {
    snprintf(text, sizeof text, "CPU: %d x %s", count, name.c_str());
  }
  if (CpuIsVirtualized()) StrLCat(text, " (virtualized)", sizeof text);
  SystemEmitText(stream, text, text, buf, size, text);
}

void SystemOsText(FILE* stream, char* buf, size_t size) {
  char text[kOsTextSize];
  StrLCopy(text, OsName().c_str(), sizeof text);
  if (!text[0]) return;
  struct utsname u;
  if (uname(&u) == 0 && u.release[0]) {
    StrLCat(text, " (", sizeof text);
    StrLCat(text, u.release, sizeof text);
    StrLCat(text, ")", sizeof text);
  }
  SystemEmitText(stream, text, (std::string("running on ") + text).c_str(), buf, size, text);
}
