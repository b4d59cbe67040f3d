// A copy of the library that runs a writer thread is unloaded: the thread is stopped
// and joined and what it had queued is written, and the process goes on. One test per
// writer: the text log in deferred mode and the binary log. Each closes the copy at
// once, before the writer's first round, then lives on past several rounds. And a copy
// loaded and unloaded more often than a process has thread keys still runs threads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/common/support/log_test_env.h"
#include "tests/common_log_copies/library/log_copy_library.h"

namespace {

constexpr int kLines = 50;
constexpr auto kLiveOn = std::chrono::milliseconds(500);  // five rounds of a writer

template <typename F>
F Symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

class CopyUnloadTest : public LogFixture {};

}  // namespace

TEST_F(CopyUnloadTest, DeferredLinesAreWrittenWhenTheCopyIsUnloaded) {
  void* library = dlopen(LOG_COPY_A, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto print = Symbol<CopyPrintFunction>(library, "CopyLogPrint");
  auto setFlags = Symbol<CopySetIntFunction>(library, "CopyLogSetFlags");
  auto path = Symbol<CopyPathFunction>(library, "CopyLogFilePath");
  ASSERT_TRUE(print && setFlags && path);
  char file[260];
  path(file, sizeof file);
  setFlags(1);  // deferred: the writer thread starts with the first line
  for (int i = 0; i < kLines; ++i) print(("deferred line " + std::to_string(i)).c_str());
  ASSERT_EQ(dlclose(library), 0);
  std::this_thread::sleep_for(kLiveOn);  // a writer left running would crash meanwhile

  std::vector<std::string> lines = SplitLogLines(ReadFileBytes(file));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; ++i) EXPECT_TRUE(IsLogLine(lines[i], "deferred line " + std::to_string(i))) << lines[i];
}

TEST_F(CopyUnloadTest, QueuedRecordsAreWrittenWhenTheCopyIsUnloaded) {
  void* library = dlopen(LOG_COPY_B, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto write = Symbol<CopySetIntFunction>(library, "CopyBinLogInt");
  auto path = Symbol<CopyPathFunction>(library, "CopyBinLogFilePath");
  ASSERT_TRUE(write && path);
  char file[260];
  path(file, sizeof file);
  for (int i = 0; i < kLines; ++i) write(i);
  ASSERT_EQ(dlclose(library), 0);
  std::this_thread::sleep_for(kLiveOn);

  std::string bytes = ReadFileBytes(file);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kLines) * 12u);
  for (int i = 0; i < kLines; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(bytes[i * 12 + 6]), 12u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[i * 12 + 8]), static_cast<unsigned>(i));
  }
}

TEST_F(CopyUnloadTest, LoadingAndUnloadingAgainAndAgainKeepsThreadsWorking) {
  constexpr int kRounds = 1100;  // more than the 1024 thread keys of a process
  for (int round = 0; round < kRounds; ++round) {
    void* library = dlopen(LOG_COPY_A, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto roundTrip = Symbol<int (*)()>(library, "CopyThreadRoundTrip");
    ASSERT_NE(roundTrip, nullptr);
    ASSERT_EQ(roundTrip(), 1) << "round " << round;
    ASSERT_EQ(dlclose(library), 0);
  }
}
