// Folder overrides from the environment, and the defaults behind them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/folders.h"

namespace {
// Checks which folder each function picks from the environment and what it falls back to. EnvGuard
// sets or clears one variable for a scope and restores its earlier state on leaving, so cases do
// not affect each other; Call runs a folder function and hands back its text.
struct EnvGuard {
  std::string name;
  std::string old;
  // Unset and set-to-empty are different states, so the old text alone could not tell which one to
  // restore.
  bool had;
  EnvGuard(const char* n, const char* value) : name(n) {
    const char* o = getenv(n);
    had = o != nullptr;
    // Copied now, because the setenv or unsetenv below may invalidate the pointer from getenv.
    if (had) old = o;
    if (value) setenv(n, value, 1); else unsetenv(n);
  }
  ~EnvGuard() {
    if (had) setenv(name.c_str(), old.c_str(), 1); else unsetenv(name.c_str());
  }
};

std::string Call(int (*fn)(char*, size_t)) {
  char buf[512];
  EXPECT_EQ(fn(buf, sizeof buf), 1);
  return buf;
}
}  // namespace

TEST(Folders, OverridesAndDefaults) {
  {
    EnvGuard g("ORVA_COMMON_APPDATA", "/srv/orva/");
    // The trailing slash is dropped and nothing is appended, unlike XDG_DATA_HOME below, which
    // gets a TELMORA subfolder.
    EXPECT_EQ(Call(PlatformCommonAppDataFolder), "/srv/orva");
  }
  {
    EnvGuard g("ORVA_COMMON_APPDATA", nullptr);
    EXPECT_EQ(Call(PlatformCommonAppDataFolder), "/var/lib/TELMORA");
  }
  {
    EnvGuard g("XDG_DATA_HOME", "/home/u/data");
    EXPECT_EQ(Call(PlatformUserAppDataFolder), "/home/u/data/TELMORA");
  }
  {
    // HOME counts only while XDG_DATA_HOME is unset, so both variables have to be controlled.
    EnvGuard x("XDG_DATA_HOME", nullptr);
    EnvGuard h("HOME", "/home/v");
    EXPECT_EQ(Call(PlatformUserAppDataFolder), "/home/v/.local/share/TELMORA");
  }
  {
    EnvGuard g("TMPDIR", "/scratch//");
    EXPECT_EQ(Call(PlatformTempFolder), "/scratch");
  }
  {
    // An empty value is treated like an unset one.
    EnvGuard g("TMPDIR", "");
    EXPECT_EQ(Call(PlatformTempFolder), "/tmp");
  }
}

TEST(Folders, TooSmallBufferIsEmptiedAndFails) {
  EnvGuard g("TMPDIR", "/a/rather/long/folder");
  // Filled beforehand so that the emptying on failure can be seen.
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(PlatformTempFolder(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST(Folders, RuntimeFolderIsCreatedPrivate) {
  char base[] = "/tmp/orva-folders-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  std::string want = std::string(base) + "/run";
  EnvGuard g("ORVA_RUNTIME_DIR", want.c_str());
  EXPECT_EQ(Call(PlatformRuntimeFolder), want);
  struct stat st;
  ASSERT_EQ(stat(want.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  rmdir(want.c_str());
  rmdir(base);
}
