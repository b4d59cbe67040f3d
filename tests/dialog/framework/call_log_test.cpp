// Call log rows written, updated and listed on SQLite, at fixed times of a virtual
// clock in UTC.
#include "dialog/framework/call_log.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/clock.h"
#include "tests/dialog/framework/support/test_host.h"

namespace {

// Writes call log rows through LogfileWrite under a virtual clock and reads them back with plain
// SQL or ListUnplayedMessages. A row's sort key is the bitwise complement of its Unix time as
// eight hex digits, so ascending text order lists the newest row first; the key is also what a
// later call passes to update that row. Key 0 inserts, another key updates. UnplayedMessages
// reuses the fixture but seeds rows directly, to control sort keys and extensions.
constexpr int64_t kMarch1 = 1614607509;  // 01.03.2021 14:05:09 UTC
const std::initializer_list<const char*> kColumns = {
    "userid", "sortid", "datetime", "phone_remote", "phone_local", "called",
    "calledid", "result", "record", "played", "rec_ext"};

// Gives each test an empty log, a caller number and a contact at a fixed time. The time zone is
// set before the first row is written because the datetime column holds local time. TearDown goes
// back to the real clock.
class CallLog : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    PlatformUseVirtualClock(kMarch1, 0);
    TestHostOpen(&host, "");
    strcpy(host.ctx.CallerNumber, "0301234");
    memset(&person, 0, sizeof person);
    strcpy(person.userid, "u1");
    strcpy(person.contactid, "c1");
    strcpy(person.gender, "Frau");
    strcpy(person.firstname1, "Eva");
    strcpy(person.lastname1, "Berg");
    strcpy(person.lastname2, "Tal");
    strcpy(person.phone_int, "201");
  }
  void TearDown() override {
    TestHostClose(&host);
    PlatformUseRealClock();
  }
  std::vector<std::string> Rows() {
    return TestHostRows(&host, "SELECT * FROM logfile ORDER BY rowid", kColumns);
  }
  TestHost host;
  ContactRecord person;
};

TEST_F(CallLog, InsertWritesTheElevenColumns) {
  int32_t key = LogfileWrite(&host.ctx, 0, &person, "Anrufbeantworter", "msg.1.wav", 0);
  // 1614607509 is 0x603cf495, and its complement is 0x9fc30b6a, the key seen in the expected rows.
  // A second later the key is one lower.
  EXPECT_EQ(static_cast<uint32_t>(key), ~static_cast<uint32_t>(kMarch1));
  // The file name is split at its last dot, so "msg.1.wav" gives "msg.1" and "wav". The called
  // name joins both last names with a hyphen and leaves out the gender.
  EXPECT_EQ(Rows(), std::vector<std::string>{
                        "u1|9fc30b6a|01.03.2021 14:05:09|0301234|201|Eva Berg-Tal|c1|"
                        "Anrufbeantworter|msg.1||wav"});
}

TEST_F(CallLog, InsertWithoutContactOrWithoutUser) {
  // Without a contact the user id is "0" and the contact's columns stay empty.
  LogfileWrite(&host.ctx, 0, nullptr, nullptr, nullptr, 0);
  // With no first last name the called column stays empty, although the first name and the second
  // last name are still set.
  person.lastname1[0] = 0;
  PlatformAdvanceClock(1000);
  // The final 1 stores user id "0" in place of "u1" while the number and contact id are kept.
  // "plain" has no dot, so there is no extension.
  LogfileWrite(&host.ctx, 0, &person, "AB-Abfrage", "plain", 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "0|9fc30b6a|01.03.2021 14:05:09|0301234|||||||",
                        "0|9fc30b69|01.03.2021 14:05:10|0301234|201||c1|AB-Abfrage|plain||"}));
}

TEST_F(CallLog, KeyReadsBackAndLaterRowsSortFirst) {
  int32_t first = LogfileWrite(&host.ctx, 0, &person, "a", "first.wav", 0);
  PlatformAdvanceClock(61000);
  int32_t second = LogfileWrite(&host.ctx, 0, &person, "b", "second.wav", 0);
  EXPECT_NE(first, second);
  MessageEntry entries[4];
  ASSERT_EQ(ListUnplayedMessages(&host.ctx, entries, 4, "201", "wav"), 2);
  EXPECT_STREQ(entries[0].record, "second");
  // The time is recovered from the key, so 61000 ms on the clock come back as 61 seconds.
  EXPECT_EQ(entries[0].time, kMarch1 + 61);
  EXPECT_EQ(entries[1].time, kMarch1);
  // Keys are sorted as text, which matches their numeric order only while the digits are written
  // in one letter case.
  for (const std::string& row : TestHostRows(&host, "SELECT sortid FROM logfile", {"sortid"}))
    EXPECT_EQ(row.find_first_not_of("0123456789abcdef"), std::string::npos) << row;
}

TEST_F(CallLog, UpdateChangesOnlyWhatIsGiven) {
  int32_t key = LogfileWrite(&host.ctx, 0, &person, "Anrufbeantworter", "msg.wav", 0);
  PlatformAdvanceClock(5000);
  // The clock and the caller number change before the update, so the old values in the row prove
  // that an update leaves both columns alone.
  strcpy(host.ctx.CallerNumber, "999");
  EXPECT_EQ(LogfileWrite(&host.ctx, key, nullptr, "neu", nullptr, 0), key);
  // A null contact resets the user id to "0" but keeps the number, name and contact id; the null
  // file name keeps "msg" and "wav".
  EXPECT_EQ(Rows(), std::vector<std::string>{
                        "0|9fc30b6a|01.03.2021 14:05:09|0301234|201|Eva Berg-Tal|c1|"
                        "neu|msg||wav"});

  ContactRecord other;
  memset(&other, 0, sizeof other);
  strcpy(other.userid, "u2");
  strcpy(other.lastname1, "Zorn");  // no contactid, no phone_int
  EXPECT_EQ(LogfileWrite(&host.ctx, key, &other, nullptr, "a.b.mp3", 0), key);
  // The user id and name change, while the empty contact id and number leave "c1" and "201" in
  // place. The null result keeps "neu", and "a.b.mp3" is split at its last dot.
  EXPECT_EQ(Rows(), std::vector<std::string>{
                        "u2|9fc30b6a|01.03.2021 14:05:09|0301234|201|Zorn|c1|neu|a.b||mp3"});
}

TEST_F(CallLog, ValuesWithQuotesAreStoredAsGiven) {
  strcpy(host.ctx.CallerNumber, "0'1");
  // Pasted in raw, these quotes would end the SQL literal early. Reading the row back afterwards
  // shows that the table still exists and the text arrived unchanged.
  int32_t key = LogfileWrite(&host.ctx, 0, nullptr, "x'); DROP TABLE logfile; --", "o'k.pdf", 0);
  LogfileWrite(&host.ctx, key, nullptr, "it's", nullptr, 0);
  EXPECT_EQ(TestHostRows(&host, "SELECT * FROM logfile", {"phone_remote", "result", "record"}),
            std::vector<std::string>{"0'1|it's|o'k"});
}

TEST_F(CallLog, FailedInsertIsLoggedAndGivesNoKey) {
  HostDbInjectFault(host.db, "INSERT INTO [logfile]*", 0, 1);
  // Starts at -1 so that the 0 below must be the function's answer.
  int32_t key = -1;
  std::vector<std::string> log =
      CaptureLogLines([&] { key = LogfileWrite(&host.ctx, 0, nullptr, "r", nullptr, 0); });
  EXPECT_EQ(key, 0);
  ASSERT_EQ(log.size(), 1u);
  // Compares just the beginning of the line: the log carries the failed statement, with user id
  // "0" and the key it tried.
  EXPECT_EQ(log[0].rfind("error: ODBCExec: INSERT INTO [logfile] SELECT '0', '9fc30b6a'", 0), 0u) << log[0];
  EXPECT_TRUE(Rows().empty());
}

TEST_F(CallLog, RowsOfOneSecondGetKeysOfTheirOwnInInsertOrder) {
  // Two rows of this second exist already, one of them stepped on to the next key; the
  // rows of the next second step past both, and every row still sorts before the
  // rows inserted earlier.
  const struct {
    uint64_t advanceMs;
    uint32_t key;
  } kSteps[] = {
      {0, ~static_cast<uint32_t>(kMarch1)},
      {0, ~static_cast<uint32_t>(kMarch1 + 1)},
      {999, ~static_cast<uint32_t>(kMarch1 + 2)},
      {1, ~static_cast<uint32_t>(kMarch1 + 3)},
      {5000, ~static_cast<uint32_t>(kMarch1 + 6)},
  };
  std::vector<std::string> newestFirst;
  for (const auto& step : kSteps) {
    // With T as the starting second, the first three rows fall into T and take the complements of
    // T, T+1 and T+2. The fourth falls into T+1, finds that key and the next one taken, and gets
    // T+3. After five more seconds T+6 is free and used directly.
    PlatformAdvanceClock(step.advanceMs);
    int32_t key = LogfileWrite(&host.ctx, 0, &person, nullptr, nullptr, 0);
    EXPECT_EQ(static_cast<uint32_t>(key), step.key);
    char text[16];
    snprintf(text, sizeof text, "%08x", step.key);
    // Put in front because a later row must have a smaller key and so come first in ascending
    // order.
    newestFirst.insert(newestFirst.begin(), text);
  }
  EXPECT_EQ(TestHostRows(&host, "SELECT sortid FROM logfile ORDER BY sortid", {"sortid"}), newestFirst);
}

TEST_F(CallLog, UpdateOfOneOfTwoRowsOfTheSameSecondLeavesTheOther) {
  int32_t first = LogfileWrite(&host.ctx, 0, nullptr, "Quindar", nullptr, 1);
  int32_t second = LogfileWrite(&host.ctx, 0, nullptr, "Quindar", nullptr, 1);
  // An update finds its row by key, so two rows sharing one key would both be overwritten.
  ASSERT_NE(first, second);
  LogfileWrite(&host.ctx, second, nullptr, "Quindar: Teilnehmer antwortet nicht", nullptr, 1);
  LogfileWrite(&host.ctx, first, &person, "Quindar", "rec.wav", 1);
  EXPECT_EQ(TestHostRows(&host, "SELECT * FROM logfile ORDER BY rowid", {"sortid", "phone_local", "result", "record"}),
            (std::vector<std::string>{"9fc30b6a|201|Quindar|rec", "9fc30b69||Quindar: Teilnehmer antwortet nicht|"}));
}

TEST_F(CallLog, KeyTakenByARowWrittenElsewhereIsSteppedOver) {
  // A row of another module (or process) holds the key of this second.
  TestHostRun(&host, "INSERT INTO logfile (sortid, result) VALUES ('9fc30b6a', 'fremd')");
  int32_t key = LogfileWrite(&host.ctx, 0, nullptr, "eigen", nullptr, 0);
  // The key of this second is taken, so the row moves one down, to the key of the following
  // second. The update below then reaches this row and leaves the foreign one unchanged.
  EXPECT_EQ(static_cast<uint32_t>(key), 0x9fc30b69u);
  LogfileWrite(&host.ctx, key, nullptr, "eigen, neu", nullptr, 0);
  EXPECT_EQ(TestHostRows(&host, "SELECT * FROM logfile ORDER BY rowid", {"sortid", "result"}),
            (std::vector<std::string>{"9fc30b6a|fremd", "9fc30b69|eigen, neu"}));
}

// Seed replaces the whole log with hand-written rows, and List returns the record names that
// ListUnplayedMessages finds for mailbox 201, in its order.
class UnplayedMessages : public CallLog {
 protected:
  // One row per text "sortid record ext played" ('-' for empty, 'N' for NULL played).
  void Seed(const std::vector<std::string>& rows, const char* mailbox = "201") {
    TestHostRun(&host, "DELETE FROM logfile");
    for (const std::string& r : rows) {
      char sortid[32], record[32], ext[32], played[32];
      // Each row needs four words, which is why an empty value is written as '-'. The width 31
      // leaves room for the terminator in the 32-byte arrays.
      ASSERT_EQ(sscanf(r.c_str(), "%31s %31s %31s %31s", sortid, record, ext, played), 4);
      auto value = [](const char* t) { return std::string(strcmp(t, "-") ? t : ""); };
      // NULL has to stand unquoted in the SQL; in quotes it would be stored as text and count as a
      // value.
      std::string playedSql =
          strcmp(played, "N") == 0 ? "NULL" : "'" + value(played) + "'";
      TestHostRun(&host, ("INSERT INTO logfile VALUES ('u', '" + value(sortid) + "', '', '030', '" +
                          mailbox + "', '', '', '', '" + value(record) + "', " + playedSql + ", '" +
                          value(ext) + "')")
                             .c_str());
    }
  }
  std::vector<std::string> List(const char* extension, int32_t capacity = 16) {
    // Sixteen is also the default capacity; a test must not pass a larger one, as it goes on to
    // the call unchanged.
    MessageEntry entries[16];
    int32_t n = ListUnplayedMessages(&host.ctx, entries, capacity, "201", extension);
    std::vector<std::string> records;
    for (int32_t i = 0; i < n; ++i) records.push_back(entries[i].record);
    return records;
  }
};

TEST_F(UnplayedMessages, KindFilterKeepsUnknownKinds) {
  Seed({"a1 m1 mp3 -", "a2 m2 wav -", "a3 m3 del -", "a4 m4 - -", "a5 m5 pdf -", "a6 m6 tif -",
        "a7 m7 wav yes", "a8 m8 wav N", "a9 - wav -"});
  // Asking for sound drops the known fax kinds m5 and m6 but keeps the unknown "del" and the empty
  // extension. m7 is played and m9 has no record name, so both are left out, while NULL in played
  // counts as unplayed.
  EXPECT_EQ(List("wav"), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m8"}));
  EXPECT_EQ(List("pdf"), (std::vector<std::string>{"m3", "m4", "m5", "m6"}));
  // An extension of unknown kind filters nothing by kind; just the played row and the one without
  // a record are missing.
  EXPECT_EQ(List("xyz"), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "m6", "m8"}));
  EXPECT_EQ(List(""), List("xyz"));
}

TEST_F(UnplayedMessages, RepeatsCollapseOnlyWhenAdjacent) {
  Seed({"a1 x wav -", "a2 x wav -", "a3 x wav -", "a4 y wav -"});
  EXPECT_EQ(List("wav"), (std::vector<std::string>{"x", "y"}));
  // A record that returns after a different one is listed again, because a row is compared with
  // its direct predecessor.
  Seed({"a1 x wav -", "a2 y wav -", "a3 x wav -"});
  EXPECT_EQ(List("wav"), (std::vector<std::string>{"x", "y", "x"}));
  // Names that differ in letter case are different records.
  Seed({"a1 x wav -", "a2 X wav -"});
  EXPECT_EQ(List("wav"), (std::vector<std::string>{"x", "X"}));
}

TEST_F(UnplayedMessages, CapacityTakesTheNewest) {
  // The rows are inserted out of order; a smaller sort key means newer, so a capacity of 2 gives
  // "a" and "b".
  Seed({"a5 e wav -", "a1 a wav -", "a3 c wav -", "a2 b wav -", "a4 d wav -"});
  EXPECT_EQ(List("wav", 2), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(List("wav", 0).empty());
  EXPECT_TRUE(List("wav", -1).empty());
}

TEST_F(UnplayedMessages, OtherMailboxesAndFailedQueriesGiveNothing) {
  Seed({"a1 x wav -"}, "202");
  EXPECT_TRUE(List("wav").empty());
  Seed({"a1 x wav -"});
  // The seeded row would be listed, so the empty result comes from the failed query.
  HostDbInjectFault(host.db, "SELECT * FROM [logfile]*", 0, 1);
  EXPECT_TRUE(List("wav").empty());
}

TEST_F(UnplayedMessages, EntryFieldsAndBadSortKeys) {
  // The second key has 17 characters, over the limit of 15. It still sorts first, because the
  // database orders by the stored text, and "0" comes before "9".
  Seed({"9fc30b6a x wav -", "0123456789abcdef0 y wav -"});
  MessageEntry entries[4];
  // Junk in the entries shows that the checked fields, including their terminators, were written
  // by the call.
  memset(entries, 0x41, sizeof entries);
  std::vector<std::string> log;
  int32_t n = 0;
  log = CaptureLogLines([&] { n = ListUnplayedMessages(&host.ctx, entries, 4, "201", "wav"); });
  ASSERT_EQ(n, 2);
  EXPECT_EQ(log, std::vector<std::string>{"error: DB field too long (> 15)"});
  EXPECT_EQ(entries[0].time, -1);  // too-long sort key reads as empty
  EXPECT_STREQ(entries[0].record, "y");
  EXPECT_STREQ(entries[1].userid, "u");
  EXPECT_STREQ(entries[1].phone_remote, "030");
  EXPECT_STREQ(entries[1].phone_local, "201");
  EXPECT_STREQ(entries[1].rec_ext, "wav");
  EXPECT_EQ(entries[1].time, kMarch1);
}

}  // namespace
