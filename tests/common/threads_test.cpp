// Thread routines: start, finished with and without waiting, kill, null handles.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "common/threads.h"
#include "platform/clock.h"

namespace {
std::atomic<int> gGate{0};

uint32_t WaitForGate(void* arg) {
  while (!gGate.load()) PlatformSleepMs(1);
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
}

uint32_t SleepForever(void*) {
  for (;;) PlatformSleepMs(50);
}
}  // namespace

TEST(Threads, FinishedWaitsForTheEndWhateverTheExitCode) {
  for (uint32_t code : {0u, 7u, static_cast<uint32_t>(kThreadStillActive)}) {
    SCOPED_TRACE(code);
    gGate = 0;
    uint32_t id = 0;
    ThreadHandle* handle = ThreadStart(WaitForGate, reinterpret_cast<void*>(uintptr_t{code}), &id);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, static_cast<uint32_t>(syscall(SYS_gettid)));
    EXPECT_EQ(ThreadFinished(handle, 0), 0);
    EXPECT_EQ(ThreadFinished(handle, 20), 0);
    gGate = 1;
    EXPECT_EQ(ThreadFinished(handle, 10000), 1);
    EXPECT_EQ(ThreadFinished(handle, 0), 1);
    ThreadClose(handle);
  }
}

TEST(Threads, KillEndsAWaitingThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // gcc 12's sanitizers lose track of a cancelled thread (its stack, its mutexes).
  GTEST_SKIP() << "thread cancellation is not supported under the sanitizers";
#endif
  ThreadHandle* handle = ThreadStart(SleepForever, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(ThreadKill(handle), 0);
  EXPECT_EQ(ThreadFinished(handle, 10000), 1);
  EXPECT_EQ(ThreadKill(handle), 0);  // already over
  ThreadClose(handle);
}

TEST(Threads, NullArguments) {
  EXPECT_EQ(ThreadStart(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(ThreadFinished(nullptr, 10), 0);
  EXPECT_EQ(ThreadKill(nullptr), 0);
  ThreadClose(nullptr);
}

TEST(Threads, ClosingARunningThreadLetsItFinish) {
  gGate = 0;
  ThreadHandle* handle = ThreadStart(WaitForGate, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  ThreadClose(handle);
  gGate = 1;
  // Nothing to observe but that the record is freed without a fault (sanitizer builds).
  PlatformSleepMs(50);
}
