// The host's SQL slots run on SQLite: NULL columns, cursors side by side, date-time
// order across a month boundary, change counts, injected faults and the cursor checks.
#include "standins/host/host_db.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "common/times.h"
#include "platform/clock.h"
#include "standins/host/host_scenario.h"
#include "tests/common/berlin_zone.h"

namespace {

// Runs the host's SQL calls against an in-memory database, a fresh one per test, so rows, faults
// and findings do not carry over. A query returns a positive cursor, fetch steps it until it
// returns 0, the getters read the current row by column name, and the cursor then has to be
// closed. The owner number passed with a query is where cursor mistakes are booked;
// HostDbCheckOwner hands these findings over, and several tests end by expecting none. The clock
// belongs to the process and not to the database, which is why TearDown sets it back.
class HostDbTest : public ::testing::Test {
 protected:
  HostDb* db = nullptr;
  void SetUp() override {
    std::string error;
    db = HostDbOpen(":memory:", &error);
    ASSERT_NE(db, nullptr) << error;
  }
  void TearDown() override {
    PlatformUseRealClock();
    HostDbClose(db);
  }
  // A failed assertion here leaves only this helper: the failure is recorded, but the calling test
  // runs on with whatever rows it has.
  void Run(const char* sql) {
    std::string error;
    ASSERT_EQ(HostDbRunScript(db, sql, &error), 1) << error;
  }
  // Every value of one column of a query, "NULL" for a NULL value, closing the cursor.
  std::vector<std::string> Column(const char* sql, const char* column) {
    std::vector<std::string> values;
    int32_t cursor = HostDbQuery(db, 1, sql);
    EXPECT_GT(cursor, 0) << sql;
    while (HostDbFetch(db, cursor)) {
      const char* text = HostDbGetText(db, cursor, column);
      // The text is copied into a string at once, because the pointer is only good until the next
      // fetch.
      values.push_back(text ? text : "NULL");
    }
    HostDbCloseCursor(db, cursor);
    return values;
  }
};

TEST_F(HostDbTest, EveryTableOfTheDialogsExists) {
  for (const char* table : {"config", "config_local", "account", "answer", "mervola", "logfile",
                            "prompts", "soundslike", "contact", "ad_attributes", "dorimex",
                            "sodramel"}) {
    std::string sql = std::string("SELECT * FROM [") + table + "]";
    int32_t cursor = HostDbQuery(db, 1, sql.c_str());
    EXPECT_GT(cursor, 0) << table;
    EXPECT_EQ(HostDbFetch(db, cursor), 0) << table;
    HostDbCloseCursor(db, cursor);
  }
  EXPECT_TRUE(HostDbCheckOwner(db, 1).empty());
}

TEST_F(HostDbTest, NullColumnsReadAsNullZeroAndNoTime) {
  Run("INSERT INTO sodramel (guid, status) VALUES ('g1', NULL)");
  int32_t cursor = HostDbQuery(db, 1, "SELECT * FROM sodramel WHERE guid = 'g1'");
  ASSERT_EQ(HostDbFetch(db, cursor), 1);
  EXPECT_EQ(HostDbGetText(db, cursor, "changed"), nullptr);
  // A NULL reads as 0 just like a stored 0, so only the null pointer from HostDbGetText tells the
  // two apart.
  EXPECT_EQ(HostDbGetInt(db, cursor, "status"), 0);
  EXPECT_EQ(HostDbGetTime(db, cursor, "changed"), 0u);
  ASSERT_NE(HostDbGetText(db, cursor, "GUID"), nullptr);  // names ignore case
  EXPECT_STREQ(HostDbGetText(db, cursor, "guid"), "g1");
  EXPECT_EQ(HostDbFetch(db, cursor), 0);
  HostDbCloseCursor(db, cursor);
  EXPECT_TRUE(HostDbCheckOwner(db, 1).empty());
}

TEST_F(HostDbTest, TextsStayValidUntilTheNextFetch) {
  // F6 on its own is not valid UTF-8; the test expects the byte back as it was written, without
  // re-encoding.
  Run("INSERT INTO prompts VALUES ('p_hello', 'Guten Tag'), ('p_bye', 'Auf Wiederh\xF6ren')");
  int32_t cursor = HostDbQuery(db, 1, "SELECT [label], [text] FROM prompts ORDER BY [label]");
  ASSERT_EQ(HostDbFetch(db, cursor), 1);
  const char* label = HostDbGetText(db, cursor, "label");
  const char* text = HostDbGetText(db, cursor, "text");
  // In SQLite, reading a column as another type can invalidate a text pointer fetched earlier from
  // it. The pointers above must survive this call and the repeated read after it.
  HostDbGetInt(db, cursor, "label");  // a conversion of the same column
  HostDbGetText(db, cursor, "label");
  EXPECT_STREQ(label, "p_bye");
  EXPECT_STREQ(text, "Auf Wiederh\xF6ren");
  HostDbCloseCursor(db, cursor);
}

TEST_F(HostDbTest, NestedCursorsAndChangesWhileOneIsOpen) {
  Run("INSERT INTO contact (contactid, phone_int, used) VALUES ('c1', '200', 'yes'), ('c2', '201', 'yes');"
      "INSERT INTO answer (phone_int, pin) VALUES ('200', '1234'), ('201', '')");
  int32_t outer = HostDbQuery(db, 1, "SELECT * FROM contact ORDER BY contactid");
  std::vector<std::string> seen;
  while (HostDbFetch(db, outer)) {
    std::string phone = HostDbGetText(db, outer, "phone_int");
    std::string sql = "SELECT * FROM answer WHERE phone_int = '" + phone + "'";
    int32_t inner = HostDbQuery(db, 1, sql.c_str());
    ASSERT_GT(inner, 0);
    ASSERT_NE(inner, outer);
    ASSERT_EQ(HostDbFetch(db, inner), 1);
    // The pin of c2 is an empty string and has to come back as empty text: a null pointer could
    // not be appended here.
    seen.push_back(std::string(HostDbGetText(db, outer, "contactid")) + ":" + HostDbGetText(db, inner, "pin"));
    HostDbCloseCursor(db, inner);
    std::string update = "UPDATE answer SET greeting = 'g' WHERE phone_int = '" + phone + "'";
    EXPECT_EQ(HostDbExec(db, 1, update.c_str()), 1);
  }
  HostDbCloseCursor(db, outer);
  EXPECT_EQ(seen, (std::vector<std::string>{"c1:1234", "c2:"}));
  EXPECT_TRUE(HostDbCheckOwner(db, 1).empty());
}

// A clean-up pass reads a table and, row by row, inserts, updates or deletes rows of
// the same table while its cursor is open: the cursor keeps the rows as they were when
// the query ran, each exactly once, in their first order.
TEST_F(HostDbTest, CursorRowsAreFixedWhenTheQueryRuns) {
  struct Case {
    const char* name;
    const char* query;
    const char* change;  // run after each fetch, %s = the current guid
  } cases[] = {
      {"insert behind the scan", "SELECT * FROM sodramel", "INSERT INTO sodramel (guid) VALUES ('%s+')"},
      {"update moves the row in an index order", "SELECT * FROM sodramel WHERE guid >= 'a' ORDER BY guid",
       "UPDATE sodramel SET guid = 'z' || guid WHERE guid = '%s'"},
      {"update of the rows not yet read", "SELECT * FROM sodramel", "UPDATE sodramel SET status = 9"},
      {"delete of the rows not yet read", "SELECT * FROM sodramel", "DELETE FROM sodramel WHERE guid <> '%s'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index gives the ordered query a path that follows guid. Renaming 'a' to 'za' moves that
    // row behind 'c', where a cursor reading live data would meet it again.
    Run("CREATE INDEX IF NOT EXISTS sodramel_guid ON sodramel (guid);"
        "DELETE FROM sodramel; INSERT INTO sodramel (guid, status) VALUES ('a', 1), ('b', 2), ('c', 3)");
    int32_t cursor = HostDbQuery(db, 1, c.query);
    ASSERT_GT(cursor, 0);
    std::vector<std::string> seen;
    // The bound ends the loop should a cursor see the inserted rows: 'a+' would bring 'a++', and
    // so on without end.
    while (HostDbFetch(db, cursor) && seen.size() < 10) {
      std::string guid = HostDbGetText(db, cursor, "guid");
      seen.push_back(guid + ":" + std::to_string(HostDbGetInt(db, cursor, "status")));
      std::string change = c.change;
      size_t at = change.find("%s");
      if (at != std::string::npos) change.replace(at, 2, guid);
      HostDbExec(db, 1, change.c_str());
    }
    HostDbCloseCursor(db, cursor);
    // The same list fits all four cases; b and c keep status 2 and 3 even where the first pass has
    // already set them to 9 or deleted them.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "b:2", "c:3"}));
  }
  EXPECT_TRUE(HostDbCheckOwner(db, 1).empty());
}

TEST_F(HostDbTest, ExecCountsTheRowsChanged) {
  Run("INSERT INTO config VALUES ('', 'a', '1'), ('', 'b', '2'), ('', 'c', '3')");
  struct Case {
    const char* sql;
    // 0 stands both for a statement that matched nothing and for one that was refused, so the
    // count alone does not tell them apart.
    int32_t rows;
  } cases[] = {
      {"UPDATE config SET value = 'x' WHERE label IN ('a', 'b')", 2},
      {"UPDATE config SET value = 'x' WHERE label = 'none'", 0},
      {"INSERT INTO config ([desc], [label], [value]) VALUES ('', 'd', '4')", 1},
      {"DELETE FROM config WHERE config.label = 'c'", 1},
      {"UPDATE nosuchtable SET value = 1", 0},
      {"SELECT * FROM config", 0},  // a query is not a change
      {"DELETE FROM config; DELETE FROM prompts", 0},  // one statement per call
  };
  for (const Case& c : cases) EXPECT_EQ(HostDbExec(db, 1, c.sql), c.rows) << c.sql;
  // The cases share one table and build on each other: a and b were set to 'x', d was added and c
  // deleted. The three remaining rows also show that the two-statement text did not run its first
  // DELETE.
  EXPECT_EQ(Column("SELECT * FROM config ORDER BY label", "value"),
            (std::vector<std::string>{"x", "x", "4"}));
}

TEST_F(HostDbTest, QueryFailsOnBadStatementsAndChanges) {
  for (const char* sql : {"SELECT * FROM nosuchtable", "UPDATE config SET value = 1", "",
                          "SELECT 1; SELECT 2"}) {
    EXPECT_EQ(HostDbQuery(db, 1, sql), -1) << sql;
  }
}

TEST_F(HostDbTest, DateTimeColumnsCompareInTimeOrderAcrossAMonthBoundary) {
  // Compared as plain text, '01.02.2024' would sort before '15.01.2024' and '31.12.2023' would
  // come last; the order expected below is that of time.
  Run("INSERT INTO sodramel (guid, nexttry) VALUES"
      " ('feb', '01.02.2024 00:00:00'), ('jan31', '31.01.2024 23:59:59'),"
      " ('jan15', '15.01.2024 12:00:00'), ('dec', '31.12.2023 08:00:00'), ('none', NULL)");
  EXPECT_EQ(Column("SELECT * FROM sodramel WHERE nexttry IS NOT NULL ORDER BY nexttry", "guid"),
            (std::vector<std::string>{"dec", "jan15", "jan31", "feb"}));
  EXPECT_EQ(Column("SELECT * FROM sodramel WHERE nexttry < '01.02.2024 00:00:00' ORDER BY nexttry",
                   "guid"),
            (std::vector<std::string>{"dec", "jan15", "jan31"}));
  // Stored as written.
  EXPECT_EQ(Column("SELECT * FROM sodramel WHERE guid = 'feb'", "nexttry"),
            (std::vector<std::string>{"01.02.2024 00:00:00"}));
  // NOW() at 01.02.2024 00:00:30 Berlin time.
  PlatformUseVirtualClock(1706742030, 0);
  EXPECT_EQ(Column("SELECT NOW() AS now", "now"), (std::vector<std::string>{"01.02.2024 00:00:30"}));
  // The row 'feb' lies 30 seconds before NOW() and so is included; the NULL row passes by the
  // first condition and sorts ahead of the dates.
  EXPECT_EQ(Column("SELECT * FROM sodramel WHERE nexttry IS NULL OR nexttry < NOW() ORDER BY nexttry",
                   "guid"),
            (std::vector<std::string>{"none", "dec", "jan15", "jan31", "feb"}));
  EXPECT_EQ(Column("SELECT * FROM sodramel WHERE NOW() > nexttry AND guid LIKE 'j%' ORDER BY nexttry DESC",
                   "guid"),
            (std::vector<std::string>{"jan31", "jan15"}));
}

// DATEADD moves a date-time on its calendar fields, whatever the zone; a unit it does
// not know or a text that is no date-time gives NULL.
TEST_F(HostDbTest, DateAddMovesDateTimesAcrossBoundaries) {
  // 'n' counts minutes: 90 of them take 23:00 on New Year's Eve to 00:30. The unit ignores case,
  // and a date given as year-month-day without seconds comes back in the dotted form with seconds.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"DATEADD('s', -600, '01.02.2024 00:05:00')", "31.01.2024 23:55:00"},
      {"DATEADD('n', 90, '31.12.2023 23:00:00')", "01.01.2024 00:30:00"},
      {"DATEADD('h', 24, '28.02.2024 12:00:00')", "29.02.2024 12:00:00"},
      {"DATEADD('D', -1, '2024-03-01 00:00')", "29.02.2024 00:00:00"},
      {"DATEADD('s', 0, '31.03.2024 02:30:00')", "31.03.2024 02:30:00"},  // in the hour Berlin skips
      {"DATEADD('w', 1, '01.02.2024 00:00:00')", "NULL"},
      {"DATEADD('s', 1, 'soon')", "NULL"},
      {"DATEADD('s', 1, NULL)", "NULL"},
  };
  for (const auto& c : cases) {
    std::string sql = std::string("SELECT ") + c.expression + " AS t";
    EXPECT_EQ(Column(sql.c_str(), "t"), (std::vector<std::string>{c.value})) << c.expression;
  }
}

// A shared database has one clock, the machine's real time in UTC: neither the process's
// virtual clock nor its zone moves NOW(), and its date-times read back as UTC.
TEST_F(HostDbTest, SharedDatabaseClockIsTheRealTimeInUtc) {
  // Set first on purpose: had the shared clock still followed the virtual one, NOW() would give a
  // date in 2024 and miss the range below.
  PlatformUseVirtualClock(1706742030, 0);
  HostDbUseSharedClock(db);
  // The second may turn while the query runs, so NOW() is accepted if it equals any second from
  // before to after.
  time_t before = time(nullptr);
  std::vector<std::string> now = Column("SELECT NOW() AS now", "now");
  time_t after = time(nullptr);
  ASSERT_EQ(now.size(), 1u);
  bool matches = false;
  for (time_t t = before; t <= after; ++t) {
    struct tm fields = {};
    gmtime_r(&t, &fields);
    char text[32];
    strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &fields);
    matches = matches || now[0] == text;
  }
  EXPECT_TRUE(matches) << now[0];
  Run("INSERT INTO sodramel (guid, changed) VALUES ('u', '01.02.2024 00:00:30')");
  int32_t cursor = HostDbQuery(db, 1, "SELECT * FROM sodramel WHERE guid = 'u'");
  ASSERT_EQ(HostDbFetch(db, cursor), 1);
  // Read as UTC, 00:00:30 is 1706745630, which is 3600 more than the same text gives as Berlin
  // winter time.
  EXPECT_EQ(HostDbGetTime(db, cursor, "changed"), 1706745630u);
  HostDbCloseCursor(db, cursor);
}

TEST_F(HostDbTest, GetTimeReadsLocalDateTimesBack) {
  PlatformUseVirtualClock(1719835200, 0);  // 01.07.2024 14:00:00 in summer time
  ASSERT_EQ(HostDbExec(db, 1, "INSERT INTO sodramel (guid, created, changed, nexttry) VALUES"
                              " ('g', NOW(), '01.02.2024 00:00:00', '2024-02-01 00:00')"),
            1);
  // Day 32 and month 13 are stored without complaint, since the columns keep text as written; only
  // reading them as a time gives 0.
  Run("INSERT INTO sodramel (guid, created, changed) VALUES ('bad', '32.01.2024 00:00:00', '2024-13-01 00:00:00')");
  struct Case {
    const char* guid;
    const char* column;
    uint32_t time;
  } cases[] = {
      {"g", "created", 1719835200u},
      {"g", "changed", 1706742000u},  // winter time: 23:00 UTC the day before
      {"g", "nexttry", 1706742000u},
      {"bad", "created", 0u},
      {"bad", "changed", 0u},
      {"bad", "nexttry", 0u},           // NULL
  };
  for (const Case& c : cases) {
    std::string sql = std::string("SELECT * FROM sodramel WHERE guid = '") + c.guid + "'";
    int32_t cursor = HostDbQuery(db, 1, sql.c_str());
    ASSERT_EQ(HostDbFetch(db, cursor), 1);
    // The offset follows the stored date and not the current one: although the clock stands in
    // July, a February midnight is converted with one hour, giving 1706742000.
    EXPECT_EQ(HostDbGetTime(db, cursor, c.column), c.time) << c.guid << " " << c.column;
    HostDbCloseCursor(db, cursor);
  }
}

TEST_F(HostDbTest, InjectedFaultsHitTheMatchingStatementsOnly) {
  // The two numbers are how many matching statements pass first and how many then fail, with -1
  // for no end. With 1 and 1, the first query succeeds, the second fails and the third succeeds
  // again. Matching ignores case, and * stands for any text.
  HostDbInjectFault(db, "*from SODRAMEL*", 1, 1);
  HostDbInjectFault(db, "UPDATE config*", 0, -1);
  int32_t first = HostDbQuery(db, 1, "SELECT * FROM sodramel");
  EXPECT_GT(first, 0);
  HostDbCloseCursor(db, first);
  EXPECT_EQ(HostDbQuery(db, 1, "SELECT * FROM sodramel WHERE guid = 'x'"), -1);
  int32_t third = HostDbQuery(db, 1, "SELECT * FROM sodramel");
  EXPECT_GT(third, 0);
  HostDbCloseCursor(db, third);
  EXPECT_EQ(HostDbExec(db, 1, "INSERT INTO config VALUES ('', 'a', '1')"), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(HostDbExec(db, 1, "UPDATE config SET value = '2'"), 0);
  std::vector<std::string> journal = HostDbJournal(db);
  int injected = 0;
  for (const std::string& line : journal) injected += line.find("(injected)") != std::string::npos;
  // One failed query and three failed updates; the INSERT into config does not match the second
  // pattern and is not counted.
  EXPECT_EQ(injected, 4);
}

// A scenario's fault line takes its pattern from the rest of the line after the two
// numbers, whatever digits the pattern shares with them.
TEST_F(HostDbTest, ScenarioFaultLinesFireAsWritten) {
  struct Case {
    const char* line;
    const char* sql;
    // For "fault 2 2" two runs pass, two fail and the fifth passes: "ooffo". The line with 01 must
    // act like 1, and quotes around a pattern are not part of it, as the SQL text contains none.
    const char* outcomes;  // one letter a run of sql: o succeeds, f fails
  } cases[] = {
      {"fault 1 1 *X*", "INSERT INTO config VALUES ('', 'X', '1')", "ofoo"},
      {"fault 2 2 *INSERT*", "INSERT INTO config VALUES ('', 'a', '1')", "ooffo"},
      {"fault 01 1 *X*", "INSERT INTO config VALUES ('', 'X', '1')", "ofoo"},
      {"fault 0 -1 *VALUES ('', 'a', '1')*", "INSERT INTO config VALUES ('', 'a', '1')", "fff"},
      {"fault 1 1 \"*X*\"", "INSERT INTO config VALUES ('', 'X', '1')", "ofoo"},
      {"fault 0 2 *'2'*", "INSERT INTO config VALUES ('', 'a', '2')", "ffo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    // A database for each case, so that neither faults nor their counters reach the next line.
    HostDb* own = HostDbOpen(":memory:", &error);
    ASSERT_NE(own, nullptr) << error;
    HostScenario scenario;
    ASSERT_EQ(HostScenarioParse(std::string("module a.zrd\n") + c.line + "\n", "/base", &scenario, &error), 1)
        << error;
    for (const HostScenarioFault& fault : scenario.faults) {
      HostDbInjectFault(own, fault.pattern.c_str(), fault.skip, fault.times);
    }
    std::string outcomes;
    // The statement runs once per expected letter; a successful INSERT changes one row, so any
    // result other than 1 counts as a failure.
    for (size_t i = 0; c.outcomes[i]; ++i) outcomes += HostDbExec(own, 1, c.sql) == 1 ? 'o' : 'f';
    EXPECT_EQ(outcomes, c.outcomes);
    HostDbClose(own);
  }
}

TEST_F(HostDbTest, CursorMisuseBecomesAFindingOfItsOwner) {
  int32_t leaked = HostDbQuery(db, 7, "SELECT * FROM config");
  int32_t twice = HostDbQuery(db, 7, "SELECT * FROM config");
  HostDbCloseCursor(db, twice);
  HostDbCloseCursor(db, twice);
  HostDbFetch(db, twice);
  int32_t other = HostDbQuery(db, 8, "SELECT * FROM config");
  std::vector<std::string> findings = HostDbCheckOwner(db, 7);
  // Misuse is listed in the order it happened and the cursor left open comes last. Owner 8 also
  // has an open cursor at this point, but it does not show up here.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_NE(findings[0].find("close of closed cursor"), std::string::npos);
  EXPECT_NE(findings[1].find("fetch of closed cursor"), std::string::npos);
  EXPECT_NE(findings[2].find("cursor " + std::to_string(leaked) + " left open"), std::string::npos);
  EXPECT_TRUE(HostDbCheckOwner(db, 7).empty());  // handed over once
  HostDbCloseCursor(db, other);
  EXPECT_TRUE(HostDbCheckOwner(db, 8).empty());
  HostDbCloseCursor(db, -1);
  // No query hands out -1 as a cursor, it is the failure result, so closing it cannot be booked to
  // a real owner and is found under -1.
  EXPECT_EQ(HostDbCheckOwner(db, -1).size(), 1u);
}

TEST_F(HostDbTest, UnknownColumnIsAFinding) {
  Run("INSERT INTO config VALUES ('', 'a', '1')");
  int32_t cursor = HostDbQuery(db, 2, "SELECT * FROM config");
  ASSERT_EQ(HostDbFetch(db, cursor), 1);
  // The null pointer looks the same as a NULL value, so the finding is what reveals a wrong column
  // name.
  EXPECT_EQ(HostDbGetText(db, cursor, "vaule"), nullptr);
  HostDbCloseCursor(db, cursor);
  EXPECT_EQ(HostDbCheckOwner(db, 2).size(), 1u);
}

}  // namespace

// Row lookups by a key that found nothing are kept per owner, once each, except on a
// table where a lookup of that owner found a row (the fallback that answered).
TEST(HostDbMisses, EmptyRowLookupsOnTablesThatNeverAnswered) {
  std::string error;
  HostDb* db = HostDbOpen(":memory:", &error);
  ASSERT_NE(db, nullptr) << error;
  // This row is what the second statement finds. It makes mervola a table that answered, so the
  // earlier miss for '0301' must not be reported, although it came before the hit.
  ASSERT_EQ(HostDbRunScript(db, "INSERT INTO mervola (phone_remote) VALUES ('*')", &error), 1) << error;
  const char* statements[] = {
      "SELECT * FROM [mervola] WHERE [phone_remote] = '0301'",             // falls back to '*'
      "SELECT * FROM [mervola] WHERE [phone_remote] = '*'",
      "SELECT * FROM [account] WHERE [dbusername] = 'max'",
      "SELECT * FROM [account] WHERE [dbusername] = 'max'",                // once
      "select * from contact where phone_fax = '0302' AND [used] = 'yes'",  // bare names
      "SELECT [sortid] FROM [logfile] WHERE [sortid] = 7",                 // not whole rows
      "SELECT * FROM [logfile] WHERE logfile.rec_ext <> 'pdf'",             // not by a key
      "SELECT * FROM [logfile]",
  };
  // Nothing is fetched here: running the query is enough for an empty lookup to be noted.
  for (const char* sql : statements) {
    int32_t cursor = HostDbQuery(db, 3, sql);
    ASSERT_GT(cursor, 0) << sql;
    HostDbCloseCursor(db, cursor);
  }
  ASSERT_GT(HostDbQuery(db, 4, "SELECT * FROM [answer] WHERE [phone_int] = '200'"), 0);
  std::vector<std::string> misses;
  for (const HostDbMiss& miss : HostDbTakeMisses(db, 3)) misses.push_back(miss.table + ": " + miss.condition);
  // The table name comes without its brackets, while the condition keeps the text after WHERE as
  // written.
  EXPECT_EQ(misses, (std::vector<std::string>{"account: [dbusername] = 'max'",
                                              "contact: phone_fax = '0302' AND [used] = 'yes'"}));
  EXPECT_TRUE(HostDbTakeMisses(db, 3).empty());  // taken
  EXPECT_EQ(HostDbTakeMisses(db, 4).size(), 1u);
  // The cursor number of owner 4's query was not kept, so it cannot be closed by number; the owner
  // check deals with it before the database goes.
  HostDbCheckOwner(db, 4);
  HostDbClose(db);
}
