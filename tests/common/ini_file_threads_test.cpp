// Writers on one INI file from several threads at once lose no key, and a reader
// meanwhile always sees a whole file.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/ini_file.h"
#include "support/temp_folder.h"

TEST(IniUpdate, ThreadsWritingDifferentKeysLoseNone) {
  TempFolder tmp;
  const std::string path = tmp.Sub("orva.zrp");
  constexpr int kThreads = 4, kKeys = 40;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      IniDocument doc;
      IniLoad(path.c_str(), &doc);
      // "first" is written before any other key: a whole file never lacks it.
      std::string value;
      if (!doc.lines.empty() && !IniFindValue(doc, "main", "first", &value)) torn.fetch_add(1);
    }
  });
  ASSERT_EQ(IniWriteString(path.c_str(), "main", "first", "1"), 1);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &path] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
        IniWriteString(path.c_str(), "main", key.c_str(), key.c_str());
      }
    });
  }
  for (std::thread& w : writers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  IniDocument doc;
  ASSERT_EQ(IniLoad(path.c_str(), &doc), 1);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
      std::string value;
      EXPECT_EQ(IniFindValue(doc, "main", key.c_str(), &value), 1) << key;
      EXPECT_EQ(value, key);
    }
  }
}
