// fork while other threads log and others read the local time: a child starts with
// fresh log state (no lock that a thread of the parent held at the fork, no file or queue
// of the parent's, and no lock of the C library's time-zone code) and writes its own
// lines, with their local time stamps, in deferred mode too (its queue is written when it
// exits). Each child must end with all its lines in the log, in milliseconds on a quiet
// machine; a child that waited for a lock of the parent's would take 30 s a line, or
// never end.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/times.h"
#include "tests/common/support/log_test_env.h"

namespace {

class LogForkTest : public LogFixture {};

constexpr int kThreads = 8;
constexpr int kTimeThreads = 4;
constexpr int kChildren = 16;
constexpr int kChildLines = 5;
// How long a child may take: its appends compete with the parent's eight threads for
// the file, and on a machine whose cores are all busy (a test run beside builds) that
// took more than 2 s now and then.
constexpr int kChildSeconds = 10;

// Set in a forked child, which then ends right after the library's teardown (its
// destructors run before this one) has written the child's lines: the address
// sanitizer's leak check at exit would wait for an allocator lock that one of the
// parent's threads held at the fork.
bool gForkedChild = false;
__attribute__((destructor(101))) void EndForkedChildAfterTheTeardown() {
  if (gForkedChild) _exit(0);
}

}  // namespace

TEST_F(LogForkTest, ChildrenForkedWhileThreadsLogWriteTheirLines) {
  struct Case {
    const char* name;
    int flags;
  };
  const Case cases[] = {{"direct", 0}, {"deferred", LogFlagDeferred}};
  for (const Case& c : cases) {
    LogResetForTest();
    unlink(LogPath().c_str());
    LogSetFlags(c.flags);
    LogPrintf("parent starts");
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&stop, t] {
        // Short bursts, so that the log is opened and closed (under the log lock) often.
        for (int i = 0; !stop.load() && i < 200000; ++i) {
          LogPrintf("t%d n%d", t, i);
          usleep(100);
        }
      });
    }
    for (int t = 0; t < kTimeThreads; ++t) {
      threads.emplace_back([&stop] {
        char text[kTimeTextBufferSize];
        while (!stop.load()) TimeFormatNumeric(0, text, sizeof text);
      });
    }
    for (int k = 0; k < kChildren; ++k) {
      usleep(2000);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        gForkedChild = true;
        // The local time now, as a line written a second later formats it.
        char text[kTimeTextBufferSize];
        TimeFormatLong(0, text, sizeof text);
        for (int i = 0; i < kChildLines; ++i) LogPrintf("child %d line %d", k, i);
        exit(0);  // the teardown writes what is still queued
      }
      EXPECT_TRUE(ChildEndsWithin(child, kChildSeconds)) << c.name << ", child " << k;
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
    LogFlushAll();

    std::multiset<std::string> messages;
    for (const std::string& line : SplitLogLines(ReadFileBytes(LogPath()))) {
      if (line.size() > 22) messages.insert(line.substr(22));
    }
    for (int k = 0; k < kChildren; ++k) {
      for (int i = 0; i < kChildLines; ++i) {
        std::string message = "child " + std::to_string(k) + " line " + std::to_string(i);
        EXPECT_EQ(messages.count(message), 1u) << c.name << ": " << message;
      }
    }
    EXPECT_EQ(messages.count("parent starts"), 1u) << c.name;
  }
}
