// The binary log under several writing threads: the first records of eight threads at
// the same moment start exactly one writer thread, and every record reaches the file
// whole and in each thread's order while another thread flushes meanwhile.
#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/binlog.h"
#include "platform/clock.h"
#include "tests/common/support/temp_folder.h"

namespace {

// Threads of this process named as the writer thread names itself.
int WriterThreads() {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  while (struct dirent* entry = dir ? readdir(dir) : nullptr) {
    if (entry->d_name[0] == '.') continue;
    std::string comm = ReadFileBytes(std::string("/proc/self/task/") + entry->d_name + "/comm");
    if (comm == "orva-binlog\n") ++count;
  }
  if (dir) closedir(dir);
  return count;
}

TEST(BinLogThreads, ConcurrentFirstRecordsStartOneWriterAndLoseNothing) {
  TempFolder appData;
  EnvSetting setting("ORVA_COMMON_APPDATA", appData.Path().c_str());
  constexpr int kThreads = 8;
  constexpr int kRecords = 200;
  ASSERT_EQ(WriterThreads(), 0);

  std::atomic<int> ready{0};
  std::atomic<bool> writersDone{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &ready] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < kRecords; ++i) BinLogInt(t * 1000 + i);
    });
  }
  std::thread flusher([&writersDone] {
    while (!writersDone.load()) BinLogFlush();
  });
  for (std::thread& w : writers) w.join();
  writersDone = true;
  flusher.join();
  for (int i = 0; i < 250 && WriterThreads() == 0; ++i) PlatformSleepMs(20);  // it names itself first thing
  EXPECT_EQ(WriterThreads(), 1);

  BinLogFlush();
  char path[4096];
  BinLogFilePath(path, sizeof path, nullptr);
  std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), size_t{kThreads} * kRecords * 12);
  std::vector<int> next(kThreads, 0);
  for (size_t at = 0; at < bytes.size(); at += 12) {
    ASSERT_EQ(bytes.substr(at + 6, 2), std::string("\x0C\x00", 2)) << at;
    int32_t value;
    memcpy(&value, bytes.data() + at + 8, 4);
    int t = value / 1000;
    ASSERT_TRUE(t >= 0 && t < kThreads) << value;
    EXPECT_EQ(value % 1000, next[t]++) << "thread " << t;
  }
}

}  // namespace
