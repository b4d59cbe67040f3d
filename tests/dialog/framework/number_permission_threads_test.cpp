// A dialog start refreshing the prefixes while other dialogs check numbers: a check
// never sees a spuriously empty prefix (it would query table config), and the
// ThreadSanitizer run shows that no check reads a prefix while it is being replaced.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dialog/framework/number_permission.h"

namespace {

std::atomic<int> gQueries{0};

DbCursor FailingQuery(DialogContext*, const char*) {
  gQueries.fetch_add(1);
  return DbCursorFailed;
}

TEST(NumberPermissionThreads, RefreshNeverShowsAnEmptyOrMixedPrefix) {
  const char* prefixA = "111111111111111";
  const char* prefixB = "222222222222222";
  NumberPrefixStore(NumberPrefixOutsideLine, prefixA);
  NumberPrefixStore(NumberPrefixInternational, "00");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i)
      NumberPrefixStore(NumberPrefixOutsideLine, (i & 1) ? prefixA : prefixB);
    stop = true;
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      DialogContext ctx;
      memset(&ctx, 0, sizeof ctx);
      ctx.DbQuery = FailingQuery;
      const AllowFlags flags = {1, 0, 0, 0};
      std::string number = std::string(prefixA) + "0900";
      while (!stop) NumberAllowed(&ctx, number.c_str(), &flags);
    });
  }
  writer.join();
  for (auto& r : readers) r.join();
  EXPECT_EQ(gQueries.load(), 0);
}

}  // namespace
