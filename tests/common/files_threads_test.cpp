// Temporary files from many threads at once: every name distinct, every file new and
// private to its owner.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "support/temp_folder.h"

TEST(FileCreateTemp, SixteenThreadsTwoHundredFilesEach) {
  TempFolder tmp;
  EnvSetting t("TMPDIR", tmp.Path().c_str());
  constexpr int kThreads = 16, kFiles = 200;
  // Sized before the threads start, so the outer vector never moves and each thread appends to its
  // own entry without a lock.
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &names] {
      for (int i = 0; i < kFiles; ++i) {
        char name[PATH_MAX];
        FILE* f = FileCreateTemp(name, sizeof name, "tif");
        // A failure is only skipped here; it shows after the join as a list shorter than 200.
        if (!f) continue;
        fprintf(f, "%d/%d", t, i);
        fclose(f);
        names[t].push_back(name);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<std::string> distinct;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(names[t].size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
      const std::string& name = names[t][i];
      distinct.insert(name);
      // Each file holds its owner's "thread/index", so a file handed out twice would show the
      // wrong text.
      EXPECT_EQ(ReadFileBytes(name), std::to_string(t) + "/" + std::to_string(i)) << name;
      struct stat st;
      // lstat does not follow links, so a symbolic link at the name would fail the regular file
      // check.
      ASSERT_EQ(lstat(name.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
  }
  // 16 threads times 200 files must leave 3200 different names.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kFiles));
}
