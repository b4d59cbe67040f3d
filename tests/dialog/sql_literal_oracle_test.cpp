// SQL literals run through a real SQLite statement: every value comes back byte for
// byte, and a value shaped like an injection matches nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "dialog/framework/sql_literal.h"

namespace {

// Builds statements by pasting SqlText and SqlNumber results into SQL and lets SQLite judge the
// quoting. Each test gets its own in-memory database with table t; Exec runs the setup, and Query
// returns first-column text for comparison.
class SqlLiteral : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    Exec("CREATE TABLE t (v TEXT, n INTEGER)");
  }
  void TearDown() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
  }

  // Runs one statement that must be a single statement; returns the rows' first column.
  std::vector<std::string> Query(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, &tail), SQLITE_OK) << sql;
    // sqlite3_prepare_v2 compiles only the first statement and points tail at the rest, so a value
    // that escapes its quotes through a semicolon shows up here.
    EXPECT_STREQ(tail, "") << "statement was split: " << sql;
    // stmt stays null when preparing failed, because EXPECT_EQ above doesn't leave the function.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      // SQL NULL gets a marker of its own, so it can't pass for an empty string.
      rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
    sqlite3_finalize(stmt);
    return rows;
  }

  sqlite3* db_ = nullptr;
};

TEST_F(SqlLiteral, TextsRoundTripByteForByte) {
  const char* values[] = {
      "plain",
      "",
      "O'Brien",
      "'",
      "''",
      "'leading and trailing'",
      "back\\slash",
      "back\\'slash\\",
      "semi;colon; DROP TABLE t; --",
      "\xFC\xFC" "ber \xE4 \xDF \xFF",
      "x' OR '1'='1",
      "line\r\nbreak\ttab\"double\"",
  };
  for (const char* value : values) {
    Exec("DELETE FROM t");
    Exec("INSERT INTO t (v) VALUES (" + SqlText(value) + ")");
    std::vector<std::string> rows = Query("SELECT v FROM t WHERE v = " + SqlText(value));
    ASSERT_EQ(rows.size(), 1u) << value;
    EXPECT_EQ(rows[0], value);
  }
}

TEST_F(SqlLiteral, InjectionShapedValueMatchesNothing) {
  Exec("INSERT INTO t (v) VALUES ('alice'), ('bob')");
  // Without escaping, the condition would read v = 'x' OR '1'='1' and return both rows.
  EXPECT_TRUE(Query("SELECT v FROM t WHERE v = " + SqlText("x' OR '1'='1")).empty());
  EXPECT_TRUE(Query("SELECT v FROM t WHERE v = " + SqlText("x'; DELETE FROM t; --")).empty());
  EXPECT_EQ(Query("SELECT count(*) FROM t")[0], "2");
}

TEST_F(SqlLiteral, NullTextIsTheEmptyLiteral) {
  EXPECT_EQ(SqlText(nullptr), "''");
  // An unquoted NULL would come back as the marker <null>, not as an empty string.
  EXPECT_EQ(Query("SELECT " + SqlText(nullptr))[0], "");
}

TEST_F(SqlLiteral, NumbersRoundTrip) {
  const int64_t numbers[] = {0, 1, -1, 42, -2147483648LL, 4294967295LL, INT64_MAX, INT64_MIN};
  for (int64_t number : numbers) {
    // The addition makes SQLite evaluate the literal as a number; one read as floating point, a
    // risk at INT64_MIN, would come back in different digits.
    std::vector<std::string> rows = Query("SELECT " + SqlNumber(number) + " + 0");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], std::to_string(number));
  }
}

}  // namespace
