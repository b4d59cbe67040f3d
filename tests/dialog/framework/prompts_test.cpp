// Prompts by label, greetings by time of day, digits and pronunciations, played into
// the test host's Play list from tables on SQLite.
#include "dialog/framework/prompts.h"

#include <gtest/gtest.h>

#include "tests/dialog/framework/support/test_host.h"

namespace {

// The rows hold the edge cases the tests below depend on. Meyer's rank 2 row goes in before rank
// 1, so a lookup that took the first row inserted would give Maier instead of Mayr. Empty and NULL
// texts stand side by side because both must count as nothing to play. The \xE9 is a single byte,
// not a UTF-8 sequence, and the token in the lookup test must match it byte for byte.
const char* kSeed =
    "INSERT INTO prompts VALUES ('p_hello_morning', 'Guten Morgen');"
    "INSERT INTO prompts VALUES ('p_hello', 'Guten Tag');"
    "INSERT INTO prompts VALUES ('p_hello_evening', 'Guten Abend');"
    "INSERT INTO prompts VALUES ('p_hello_neutral', 'Hallo');"
    "INSERT INTO prompts VALUES ('p_bye', 'bye.pcm');"
    "INSERT INTO prompts VALUES ('p_quote', 'Wie geht''s?');"
    "INSERT INTO prompts VALUES ('p_empty', '');"
    "INSERT INTO prompts VALUES ('p_null', NULL);"
    "INSERT INTO soundslike VALUES ('Meyer', 'Maier', 2);"
    "INSERT INTO soundslike VALUES ('Meyer', 'Mayr', 1);"
    "INSERT INTO soundslike VALUES ('Xaver', '', 1);"
    "INSERT INTO soundslike VALUES ('Ute', NULL, 1);"
    "INSERT INTO soundslike VALUES ('Jos\xE9', 'Chosee', 1);";

class Prompts : public testing::Test {
 protected:
  void SetUp() override { TestHostOpen(&host, kSeed); }
  void TearDown() override { TestHostClose(&host); }
  TestHost host;
};

using Items = std::vector<std::string>;

// An "@" entry in the played list is a pause with its length, so list order proves the pause
// follows the prompt. Zero and negative pauses leave no entry.
TEST_F(Prompts, PlayPromptAndItsPause) {
  struct {
    const char* label;
    int32_t pause;
    const char* refuse;
    int32_t result;
    Items played;
  } cases[] = {
      {"p_bye", 1000, nullptr, 1, {"bye.pcm", "@1000"}},
      {"p_bye", 0, nullptr, 1, {"bye.pcm"}},
      {"p_bye", -5, nullptr, 1, {"bye.pcm"}},
      {"p_bye", 500, "bye.pcm", 0, {"bye.pcm"}},  // refused: no pause follows
      {"p_quote", 0, nullptr, 1, {"Wie geht's?"}},
      {"", 500, nullptr, 0, {}},
      {nullptr, 500, nullptr, 0, {}},
  };
  for (auto& c : cases) {
    host.played.clear();
    // Refusals stay in the host until cleared; without this the p_bye refused in one case would
    // affect later ones.
    host.refusedItems.clear();
    if (c.refuse) host.refusedItems.insert(c.refuse);
    EXPECT_EQ(PlayPrompt(&host.ctx, c.label, c.pause), c.result) << (c.label ? c.label : "NULL");
    EXPECT_EQ(host.played, c.played) << (c.label ? c.label : "NULL") << " " << c.pause;
  }
}

TEST_F(Prompts, MissingOrEmptyPromptIsLoggedAndNotPlayed) {
  struct {
    const char* label;
    const char* line;
  } cases[] = {
      {"p_none", "dialog error: prompt 'p_none' missing in database"},
      {"p_empty", "dialog warning: prompt 'p_empty': text field is empty"},
      {"p_null", "dialog warning: prompt 'p_null': text field is empty"},
  };
  for (auto& c : cases) {
    std::vector<std::string> log =
        CaptureLogLines([&] { EXPECT_EQ(PlayPrompt(&host.ctx, c.label, 200), 0); });
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ(log, std::vector<std::string>{c.line});
  }
  EXPECT_TRUE(host.played.empty());
  // A failing query must not look like a missing row: the result is 0 again, but no "missing in
  // database" line appears.
  HostDbInjectFault(host.db, "*prompts*", 0, -1);
  std::vector<std::string> log =
      CaptureLogLines([&] { EXPECT_EQ(PlayPrompt(&host.ctx, "p_bye", 0), 0); });
  EXPECT_TRUE(log.empty());
}

// Each pair of cases sits on both sides of a limit: 18000 is 5:00, 32400 is 9:00, 64800 is 18:00
// and 75600 is 21:00. Before 5:00 nothing is played, and values beyond a day still get the neutral
// greeting.
TEST_F(Prompts, GreetingByTimeOfDay) {
  struct {
    uint32_t seconds;
    const char* played;  // NULL: nothing
  } cases[] = {
      {0, nullptr},       {17999, nullptr},    {18000, "Guten Morgen"}, {32399, "Guten Morgen"},
      {32400, "Guten Tag"}, {64799, "Guten Tag"}, {64800, "Guten Abend"}, {75599, "Guten Abend"},
      {75600, "Hallo"},   {86399, "Hallo"},    {0xFFFFFFFFu, "Hallo"},
  };
  for (auto& c : cases) {
    host.played.clear();
    PlayGreetingByTime(&host.ctx, c.seconds);
    EXPECT_EQ(host.played, c.played ? Items{c.played} : Items{}) << c.seconds;
  }
}

TEST_F(Prompts, SayDigitsPlaysOnlyDigitsEachWithAPause) {
  SayDigits(&host.ctx, "1 2#a0");
  EXPECT_EQ(host.played, (Items{"1", "@400", "2", "@400", "0", "@400"}));
  host.played.clear();
  // These three calls share one cleared list, so an item from any of them fails the check.
  SayDigits(&host.ctx, "");
  SayDigits(&host.ctx, nullptr);
  SayDigits(&host.ctx, "*#\xB2");
  EXPECT_TRUE(host.played.empty());
}

// The result replaces the token in its own buffer, cut to the given size: size 3 leaves "Ma" and
// the terminator. An empty or NULL pronunciation counts as none, giving 0 and an untouched token.
TEST_F(Prompts, PronunciationLookupTakesTheLowestRank) {
  struct {
    const char* token;
    size_t size;
    int32_t result;
    const char* after;
  } cases[] = {
      {"Meyer", 32, 1, "Mayr"},   {"Meyer", 3, 1, "Ma"},     {"Xaver", 32, 0, "Xaver"},
      {"Ute", 32, 0, "Ute"},      {"Nobody", 32, 0, "Nobody"}, {"Jos\xE9", 32, 1, "Chosee"},
  };
  for (auto& c : cases) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%s", c.token);
    EXPECT_EQ(PronunciationLookup(&host.ctx, buffer, c.size), c.result) << c.token;
    EXPECT_STREQ(buffer, c.after) << c.token;
  }
}

// When the host refuses the pronunciation, the token itself is tried: Meyer gives "Mayr", then
// "Meyer", then a single pause. If the token is refused too, the result is 0 and no pause follows.
TEST_F(Prompts, SayWithPronunciation) {
  struct {
    const char* token;
    int32_t pause;
    const char* refuse;
    int32_t result;
    Items played;
  } cases[] = {
      {"Meyer", 300, nullptr, 1, {"Mayr", "@300"}},
      {"Xaver", 0, nullptr, 1, {"Xaver"}},
      {"Ute", 100, nullptr, 1, {"Ute", "@100"}},
      {"Meyer", 300, "Mayr", 1, {"Mayr", "Meyer", "@300"}},
      {"Xaver", 300, "Xaver", 0, {"Xaver"}},
      {"", 300, nullptr, 0, {}},
  };
  for (auto& c : cases) {
    host.played.clear();
    host.refusedItems.clear();
    if (c.refuse) host.refusedItems.insert(c.refuse);
    EXPECT_EQ(SayWithPronunciation(&host.ctx, c.token, c.pause), c.result) << c.token;
    EXPECT_EQ(host.played, c.played) << c.token;
  }
  host.played.clear();
  // A failed lookup costs only the pronunciation; the token is still spoken as written and the
  // call succeeds.
  HostDbInjectFault(host.db, "*soundslike*", 0, -1);
  EXPECT_EQ(SayWithPronunciation(&host.ctx, "Meyer", 0), 1);
  EXPECT_EQ(host.played, Items{"Meyer"});
}

}  // namespace
