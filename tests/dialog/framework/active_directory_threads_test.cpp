// Dialogs that start at once and all need the directory: the attribute map is loaded
// by one of them, once, and every one of them sees it complete.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dialog/framework/active_directory.h"
#include "platform/clock.h"

namespace {

// A read-only table ad_attributes served by a slow query.
const char* const kRows[][2] = {{"lastname1", "sn"}, {"firstname1", "givenName"},
                                {"phone_int", "telephoneNumber"}};
// Must equal the number of rows in kRows, since Fetch stops by it.
constexpr int kRowCount = 3;
std::atomic<int> gQueries{0};
// Each thread walks the rows with its own position. It starts at -1 because Fetch steps before it
// compares: three calls give rows 0, 1 and 2, and the fourth ends the loop.
thread_local int tRow = -1;

DbCursor SlowQuery(DialogContext*, const char*) {
  gQueries.fetch_add(1);
  // Keeps the first load running while the other dialogs arrive. Without the pause they could run
  // one after another and never meet an unfinished map.
  PlatformSleepMs(30);
  tRow = -1;
  return 1;
}
int32_t Fetch(DbCursor) { return ++tRow < kRowCount; }
const char* Text(DbCursor, const char* column) {
  return kRows[tRow][strcmp(column, "key") == 0 ? 0 : 1];
}
int32_t Close(DbCursor) { return 1; }

// Answers two of the three mapped attributes; telephoneNumber returns 0, like an attribute the
// user does not have.
int32_t GetAttribute(DialogContext*, const char*, const char* attribute, char* out, int32_t size) {
  std::string value;
  if (strcmp(attribute, "objectSid") == 0) value = "S-1-5-21-9";
  else if (strcmp(attribute, "sn") == 0) value = "Adler";
  else if (strcmp(attribute, "givenName") == 0) value = "Eva";
  else return 0;
  snprintf(out, static_cast<size_t>(size), "%s", value.c_str());
  return 1;
}

TEST(ActiveDirectoryThreads, MapIsLoadedOnceAndSeenCompleteByEveryDialog) {
  constexpr int kDialogs = 6;
  std::vector<std::thread> dialogs;
  std::atomic<int> complete{0};
  for (int i = 0; i < kDialogs; ++i) {
    dialogs.emplace_back([&] {
      DialogContext ctx;
      memset(&ctx, 0, sizeof ctx);
      ctx.DbQuery = SlowQuery;
      ctx.DbFetch = Fetch;
      ctx.DbGetText = Text;
      ctx.DbClose = Close;
      ctx.AdGetAttribute = GetAttribute;
      ContactRecord c;
      memset(&c, 0, sizeof c);
      // The names come out right only through the map, lastname1 to sn to "Adler". A dialog that
      // saw a half-loaded map would leave a name empty and not be counted.
      if (DirectoryContact(&ctx, &c, "S-1-5-21-9") && strcmp(c.lastname1, "Adler") == 0 &&
          strcmp(c.firstname1, "Eva") == 0)
        complete.fetch_add(1);
    });
  }
  for (auto& d : dialogs) d.join();
  // Six dialogs, one query: the others waited for the first load instead of starting their own.
  EXPECT_EQ(gQueries.load(), 1);
  EXPECT_EQ(complete.load(), kDialogs);
}

}  // namespace
