// Global and per-user settings read and written through the host's SQL on SQLite.
#include "dialog/framework/config_tables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/dialog/framework/support/test_host.h"

namespace {

// Checks how settings are read as text, number or flag and written back, with config holding the
// values for everyone and config_local those of one user. Each test gets its own host, opened
// without seed rows in SetUp and closed in TearDown, so rows, injected faults and counters do not
// carry over. A test seeds rows through Global, Local or raw SQL, calls a getter or setter on
// host.ctx, then checks the return value, the table contents or the statements the host recorded.
class ConfigTables : public testing::Test {
 protected:
  void SetUp() override { TestHostOpen(&host, ""); }
  void TearDown() override { TestHostClose(&host); }
  // A null value becomes SQL NULL, which the readers must treat like a missing row. Other text is
  // pasted in unescaped, so a single quote in it has to be passed doubled.
  void Global(const char* label, const char* value) {
    std::string sql = std::string("INSERT INTO config VALUES ('', '") + label + "', " +
                      (value ? "'" + std::string(value) + "'" : "NULL") + ")";
    TestHostRun(&host, sql.c_str());
  }
  void Local(const char* user, const char* contact, const char* label, const char* value) {
    std::string sql = std::string("INSERT INTO config_local VALUES ('") + user + "', '" +
                      contact + "', '" + label + "', '" + value + "')";
    TestHostRun(&host, sql.c_str());
  }
  TestHost host;
};

// An absent, NULL or empty value gives -1, but text without leading digits gives 0, so "abc" and
// "" differ. Too large a number is clamped: 99999999999 reads as INT32_MAX.
TEST_F(ConfigTables, IntegerReadsLeadingDigitsAndMissingCases) {
  struct {
    const char* stored;  // NULL: column NULL
    int32_t expected;
  } cases[] = {
      {"42", 42},   {"-17", -17}, {"  8", 8},    {"+5", 5},  {"12abc", 12},
      {"abc", 0},   {"", -1},     {nullptr, -1}, {"99999999999", INT32_MAX},
  };
  for (auto& c : cases) {
    // Leaves one row for the label, so a value from an earlier case cannot answer the lookup.
    TestHostRun(&host, "DELETE FROM config");
    Global("n", c.stored);
    EXPECT_EQ(ConfigGetInt(&host.ctx, "n"), c.expected) << (c.stored ? c.stored : "NULL");
  }
  EXPECT_EQ(ConfigGetInt(&host.ctx, "missing"), -1);
  EXPECT_EQ(ConfigGetInt(&host.ctx, ""), -1);
  EXPECT_EQ(ConfigGetInt(&host.ctx, nullptr), -1);
}

// The whole value has to match: " yes" with a blank is 0, although the integer reader skips
// leading blanks. A missing flag is 0, not the -1 of a missing number.
TEST_F(ConfigTables, FlagIsYesOrTrueInAnyCase) {
  struct {
    const char* stored;
    int32_t expected;
  } cases[] = {
      {"yes", 1}, {"YeS", 1}, {"true", 1}, {"TRUE", 1}, {"1", 0},
      {"on", 0},  {" yes", 0}, {"yes ", 0}, {"", 0},    {"no", 0},
  };
  for (auto& c : cases) {
    TestHostRun(&host, "DELETE FROM config");
    Global("f", c.stored);
    EXPECT_EQ(ConfigGetBool(&host.ctx, "f"), c.expected) << "'" << c.stored << "'";
  }
  EXPECT_EQ(ConfigGetBool(&host.ctx, "missing"), 0);
}

TEST_F(ConfigTables, StringIsCutToTheBufferAndEmptiedWhenMissing) {
  Global("t", "abcdefghijklmnopqrst");
  char out[16];
  ConfigGetString(&host.ctx, out, sizeof out, "t");
  // The 16 bytes hold 15 characters and the terminator, so the text ends at "o".
  EXPECT_STREQ(out, "abcdefghijklmno");
  ConfigGetString(&host.ctx, out, sizeof out, "missing");
  EXPECT_STREQ(out, "");
  // The buffer is already empty from the previous call, so old text is put in to prove that a
  // failed query clears it too.
  strcpy(out, "old");
  HostDbInjectFault(host.db, "*config*", 0, -1);
  ConfigGetString(&host.ctx, out, sizeof out, "t");
  EXPECT_STREQ(out, "");
}

TEST_F(ConfigTables, LabelWithQuoteIsALiteral) {
  // In SQL the doubled quote stands for one, so the stored label is it's.
  TestHostRun(&host, "INSERT INTO config VALUES ('', 'it''s', 'v')");
  char out[8];
  ConfigGetString(&host.ctx, out, sizeof out, "it's");
  EXPECT_STREQ(out, "v");
  // Pasted raw into the query, this label would make the condition true for the row above and
  // return "v". The empty result shows that it is compared as plain text.
  ConfigGetString(&host.ctx, out, sizeof out, "x' OR '1'='1");
  EXPECT_STREQ(out, "");
}

// The order is user with contact, then user with contact '*', then config. An empty value counts
// as missing: in the third case the contact row holds '' and the '*' row answers. Without a
// contact the first level is skipped, and without a user both are, even if rows with an empty user
// id exist.
TEST_F(ConfigTables, PerUserLookupFallsBackLevelByLevel) {
  Global("k", "global");
  struct {
    const char* user;
    const char* contact;
    const char* rows;  // config_local rows to seed
    const char* expected;
  } cases[] = {
      {"U", "C", "", "global"},
      {"U", "C", "('U','C','k','contact')", "contact"},
      {"U", "C", "('U','C','k',''),('U','*','k','user')", "user"},
      {"U", nullptr, "('U','C','k','contact'),('U','*','k','user')", "user"},
      {"U", "C", "('V','C','k','other user')", "global"},
      {nullptr, "C", "('','C','k','no user'),('','*','k','no user')", "global"},
  };
  for (auto& c : cases) {
    TestHostRun(&host, "DELETE FROM config_local");
    if (*c.rows) TestHostRun(&host, (std::string("INSERT INTO config_local VALUES ") + c.rows).c_str());
    char out[32] = "stale";
    ConfigLocalGetString(&host.ctx, out, sizeof out, c.user, c.contact, "k");
    EXPECT_STREQ(out, c.expected) << c.rows;
  }
}

TEST_F(ConfigTables, PerUserLookupWithoutUserNeverAsksConfigLocal) {
  Global("k", "7");
  // Taken after the seeding, so the one further statement is the lookup in config.
  size_t before = HostDbJournal(host.db).size();
  EXPECT_EQ(ConfigLocalGetInt(&host.ctx, nullptr, "C", "k"), 7);
  std::vector<std::string> journal = HostDbJournal(host.db);
  ASSERT_EQ(journal.size(), before + 1);
  EXPECT_EQ(journal.back().find("config_local"), std::string::npos) << journal.back();
}

TEST_F(ConfigTables, PerUserLookupSkipsAFailedLevel) {
  Local("U", "C", "k", "contact");
  Local("U", "*", "k", "user");
  // The pattern matches only the statement for contact C. The query for '*' still runs, so a
  // failed level is passed over like an empty one.
  HostDbInjectFault(host.db, "*contactid = 'C'*", 0, -1);
  // The caller owns the returned text and releases it with free.
  char* value = ConfigLocalLookup(&host.ctx, "U", "C", "k");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "user");
  free(value);
}

TEST_F(ConfigTables, PerUserTypedGetters) {
  Local("U", "*", "flag", "True");
  // Lies below the 32-bit minimum of -2147483648, so it survives only if it is parsed as 64 bits.
  Local("U", "*", "big", "-9000000000");
  Local("U", "*", "n", "12x");
  EXPECT_EQ(ConfigLocalGetBool(&host.ctx, "U", nullptr, "flag"), 1);
  EXPECT_EQ(ConfigLocalGetInt64(&host.ctx, "U", nullptr, "big"), -9000000000LL);
  EXPECT_EQ(ConfigLocalGetInt(&host.ctx, "U", nullptr, "n"), 12);
  EXPECT_EQ(ConfigLocalGetInt(&host.ctx, "U", nullptr, "none"), -1);
  EXPECT_EQ(ConfigLocalGetInt64(&host.ctx, "U", nullptr, "none"), -1);
  EXPECT_EQ(ConfigLocalGetBool(&host.ctx, "U", nullptr, "none"), 0);
  EXPECT_EQ(ConfigLocalLookup(&host.ctx, "U", nullptr, ""), nullptr);
}

// With a user, a null contact is stored as '*'. Without a user the value goes to config and the
// contact is ignored, so the write for "C" replaces "x" by "y" in the same row.
TEST_F(ConfigTables, SetInsertsOnceThenUpdates) {
  const char* rowsSql = "SELECT * FROM config_local ORDER BY rowid";
  EXPECT_EQ(ConfigSet(&host.ctx, "U", "C", "k", "one"), 1);
  EXPECT_EQ(ConfigSet(&host.ctx, "U", "C", "k", "two"), 1);
  EXPECT_EQ(ConfigSet(&host.ctx, "U", nullptr, "k", "all"), 1);
  EXPECT_EQ(TestHostRows(&host, rowsSql, {"userid", "contactid", "label", "value"}),
            (std::vector<std::string>{"U|C|k|two", "U|*|k|all"}));
  EXPECT_EQ(ConfigSet(&host.ctx, nullptr, nullptr, "g", "x"), 1);
  EXPECT_EQ(ConfigSet(&host.ctx, nullptr, "C", "g", "y"), 1);
  EXPECT_EQ(TestHostRows(&host, "SELECT * FROM config", {"desc", "label", "value"}),
            (std::vector<std::string>{"|g|y"}));
  EXPECT_EQ(ConfigSet(&host.ctx, "U", "C", "", "x"), 0);
}

TEST_F(ConfigTables, TypedSettersRoundTrip) {
  EXPECT_EQ(ConfigSetInt(&host.ctx, nullptr, nullptr, "i", -42), 1);
  EXPECT_EQ(ConfigGetInt(&host.ctx, "i"), -42);
  EXPECT_EQ(ConfigSetInt64(&host.ctx, "U", nullptr, "l", 1234567890123LL), 1);
  EXPECT_EQ(ConfigLocalGetInt64(&host.ctx, "U", nullptr, "l"), 1234567890123LL);
  // The flag is normalized: 5 is stored as text that reads back as 1, while 0 is stored as an
  // empty value and not as "no".
  EXPECT_EQ(ConfigSetBool(&host.ctx, nullptr, nullptr, "b", 5), 1);
  EXPECT_EQ(ConfigGetBool(&host.ctx, "b"), 1);
  EXPECT_EQ(ConfigSetBool(&host.ctx, nullptr, nullptr, "b", 0), 1);
  EXPECT_EQ(TestHostRows(&host, "SELECT * FROM config WHERE label = 'b'", {"value"}),
            (std::vector<std::string>{""}));
  EXPECT_EQ(ConfigGetBool(&host.ctx, "b"), 0);
  EXPECT_EQ(ConfigSet(&host.ctx, nullptr, nullptr, "s", nullptr), 1);
  EXPECT_EQ(ConfigGetInt(&host.ctx, "s"), -1);
  EXPECT_EQ(ConfigSet(&host.ctx, nullptr, nullptr, "q", "O'Neil"), 1);
  char out[16];
  ConfigGetString(&host.ctx, out, sizeof out, "q");
  EXPECT_STREQ(out, "O'Neil");
}

// ConfigSet looks for an existing row before it writes. If that select fails it cannot tell insert
// from update, so it returns 0 and must not fall back to the global row.
TEST_F(ConfigTables, FailedUserSelectWritesNothingElsewhere) {
  Global("k", "global");
  // The check at the end names the table without brackets, so it does not match the pattern and
  // can still read the rows.
  HostDbInjectFault(host.db, "SELECT * FROM [config_local]*", 0, -1);
  EXPECT_EQ(ConfigSet(&host.ctx, "U", "C", "k", "mine"), 0);
  EXPECT_EQ(ConfigSet(&host.ctx, "U", nullptr, "k", "mine"), 0);
  EXPECT_EQ(TestHostRows(&host, "SELECT * FROM config", {"value"}),
            (std::vector<std::string>{"global"}));
  EXPECT_TRUE(TestHostRows(&host, "SELECT * FROM config_local", {"value"}).empty());
}

// An empty user id names no user: the global value that every user reads stays.
TEST_F(ConfigTables, EmptyUserIdWritesNothing) {
  Global("k", "global");
  // An unchanged count shows that the empty user id is refused before any SQL is sent.
  int before = host.queries;
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile here.
  for (const char* contact : {static_cast<const char*>(nullptr), "", "C"}) {
    EXPECT_EQ(ConfigSet(&host.ctx, "", contact, "k", "mine"), 0);
    EXPECT_EQ(ConfigSetBool(&host.ctx, "", contact, "k", 1), 0);
    // No row has this label, so this covers the insert path, while "k" covers the update.
    EXPECT_EQ(ConfigSetInt(&host.ctx, "", contact, "new", 7), 0);
  }
  EXPECT_EQ(host.queries, before);
  EXPECT_EQ(TestHostRows(&host, "SELECT * FROM config", {"label", "value"}), (std::vector<std::string>{"k|global"}));
  EXPECT_TRUE(TestHostRows(&host, "SELECT * FROM config_local", {"value"}).empty());
}

TEST_F(ConfigTables, FailedWriteReturnsZero) {
  HostDbInjectFault(host.db, "INSERT*", 0, -1);
  EXPECT_EQ(ConfigSet(&host.ctx, nullptr, nullptr, "k", "v"), 0);
}

}  // namespace
