// Each copy of the library keeps its own log state: two shared libraries, each with
// its own copy, loaded into this program beside its own copy.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "common/log.h"
#include "tests/common/support/log_test_env.h"
#include "tests/common_log_copies/library/log_copy_library.h"

namespace {

struct Copy {
  void* library = nullptr;
  CopyPrintFunction print = nullptr;
  CopySetIntFunction setMode = nullptr;
  CopyGetIntFunction getMode = nullptr;
  CopySetIntFunction setFlags = nullptr;
  void (*flushAll)() = nullptr;
  CopyPathFunction path = nullptr;

  explicit Copy(const char* file) {
    library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    print = reinterpret_cast<CopyPrintFunction>(dlsym(library, "CopyLogPrint"));
    setMode = reinterpret_cast<CopySetIntFunction>(dlsym(library, "CopyLogSetMode"));
    getMode = reinterpret_cast<CopyGetIntFunction>(dlsym(library, "CopyLogGetMode"));
    setFlags = reinterpret_cast<CopySetIntFunction>(dlsym(library, "CopyLogSetFlags"));
    flushAll = reinterpret_cast<void (*)()>(dlsym(library, "CopyLogFlushAll"));
    path = reinterpret_cast<CopyPathFunction>(dlsym(library, "CopyLogFilePath"));
  }
  bool Loaded() const { return library && print && setMode && getMode && setFlags && flushAll && path; }
  std::string Path() const {
    char buf[260];
    path(buf, sizeof buf);
    return buf;
  }
};

class LogCopiesTest : public LogFixture {};

}  // namespace

TEST_F(LogCopiesTest, EachCopyHasItsOwnState) {
  Copy a(LOG_COPY_A), b(LOG_COPY_B);
  ASSERT_TRUE(a.Loaded()) << dlerror();
  ASSERT_TRUE(b.Loaded()) << dlerror();

  // Modes apart: a writes into the user's folder, b and this program into the common one.
  a.setMode(LogModeUserAppData);
  EXPECT_EQ(a.getMode(), LogModeUserAppData);
  EXPECT_EQ(b.getMode(), LogModeCommonAppData);
  EXPECT_EQ(LogGetMode(), LogModeCommonAppData);
  EXPECT_NE(a.Path(), b.Path());
  EXPECT_EQ(b.Path(), LogPath());  // all named after the program

  // Flags apart: b queues its lines until it flushes; the others write at once.
  b.setFlags(LogFlagDeferred);
  a.print("from a");
  b.print("from b");
  LogPrintf("from the program");
  b.flushAll();  // (b's writer thread may have been first)
  std::vector<std::string> common = SplitLogLines(ReadFileBytes(LogPath()));
  ASSERT_EQ(common.size(), 2u);
  EXPECT_TRUE(IsLogLine(common[0], "from the program") || IsLogLine(common[1], "from the program"));
  EXPECT_TRUE(IsLogLine(common[0], "from b") || IsLogLine(common[1], "from b"));
  std::vector<std::string> user = SplitLogLines(ReadFileBytes(a.Path()));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_TRUE(IsLogLine(user[0], "from a"));
}
