// Account, mailbox and call-through rows read into their records on SQLite, the
// directory user, and the value rules shared by the record tables.
#include "dialog/framework/account_records.h"

#include <gtest/gtest.h>
#include <string.h>

#include "tests/dialog/framework/support/test_host.h"

namespace {

// Reads seeded rows through the lookup functions and compares the records field by field, with a
// fresh database for each fixture test. The seed holds values that exercise the shared rules:
// mixed-case "yes", other words for true, an escaped quote, a NULL and a login one character too
// long. Tests that expect a refusal before any SQL compare the host's query counter before and
// after. Account lookups clear the record on a miss, whereas a mervola lookup leaves it as it was,
// and the tests hold both behaviours in place.
const char* kSeed =
    "INSERT INTO account VALUES ('u1', 'Meier', 'meier', 'se''cret', 'yes', 'YES', 'no', '');"
    "INSERT INTO account VALUES ('u2', 'Long', '0123456789abcdef', 'pw', '1', 'true', 'Yes', 'on');"
    "INSERT INTO answer VALUES ('201', '1234', 'a@example.org', 'greet201', 'yes', NULL);"
    "INSERT INTO mervola VALUES ('*', '', 'no', 'yes', 'yes', '', 'yes', '');"
    "INSERT INTO mervola VALUES ('0301', '0302', '2', '', 'yes', 'yes', 'yes', 'yes');";

class AccountRecords : public testing::Test {
 protected:
  void SetUp() override { TestHostOpen(&host, kSeed); }
  void TearDown() override { TestHostClose(&host); }
  TestHost host;
};

TEST(RecordFields, ValueRules) {
  // The two parsers differ on numbers: "1" is no "yes" for YesFlag but gives 1 as a callback
  // value. The callback parser reads leading digits, so "2x" gives 2 and "x2" gives 0. NULL reads
  // as 0 in both.
  struct {
    const char* text;
    int32_t yes, callback;
  } cases[] = {
      {"yes", 1, 1}, {"YES", 1, 1}, {"yEs", 1, 1}, {"1", 0, 1},   {"true", 0, 0}, {"no", 0, 0},
      {"NO", 0, 0},  {"", 0, 0},    {nullptr, 0, 0}, {"2", 0, 2}, {"2x", 0, 2},   {"x2", 0, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(YesFlag(c.text), c.yes) << (c.text ? c.text : "NULL");
    EXPECT_EQ(ExecCallbackParse(c.text), c.callback) << (c.text ? c.text : "NULL");
  }
  // Extensions are compared without regard to case but as whole words: "tif" is a fax, "tiff"
  // falls to the other kind.
  struct {
    const char* extension;
    int32_t kind;
  } kinds[] = {{"WAV", MediaKindSound}, {"pcm", MediaKindSound}, {"Mp3", MediaKindSound},
               {"pDf", MediaKindFax},   {"tif", MediaKindFax},   {"tiff", MediaKindOther},
               {"del", MediaKindOther}, {"", MediaKindOther},    {nullptr, MediaKindOther}};
  for (auto& k : kinds) EXPECT_EQ(MediaKind(k.extension), k.kind);
}

TEST(RecordFields, TooLongTextIsRefusedAndLogged) {
  // Four bytes hold three characters and the terminator. "abcd" does not fit, so it is refused
  // whole instead of being cut, the old text stays, and the log names the limit 4 - 1 = 3.
  char field[4] = "old";
  std::vector<std::string> log = CaptureLogLines([&] { CopyDbField(field, sizeof field, "abcd"); });
  EXPECT_STREQ(field, "old");
  EXPECT_EQ(log, std::vector<std::string>{"error: DB field too long (> 3)"});
  CopyDbField(field, sizeof field, "abc");
  EXPECT_STREQ(field, "abc");
  // A database NULL is stored as empty text, which replaces the "abc" from before.
  CopyDbField(field, sizeof field, nullptr);
  EXPECT_STREQ(field, "");
}

TEST_F(AccountRecords, AccountByLoginAndById) {
  AccountRecord account;
  ASSERT_EQ(AccountLookup(&host.ctx, &account, AccountByDbusername, "meier"), 1);
  EXPECT_STREQ(account.userid, "u1");
  EXPECT_STREQ(account.account, "Meier");
  // The seed's doubled quote is SQL escaping; the stored password has a single one.
  EXPECT_STREQ(account.dbpassword, "se'cret");
  EXPECT_EQ(account.allow.allow_ext, 1);
  EXPECT_EQ(account.allow.allow_mobile, 1);
  EXPECT_EQ(account.allow.allow_special, 0);
  EXPECT_EQ(account.allow.allow_abroad, 0);
  ASSERT_EQ(AccountLookup(&host.ctx, &account, AccountByUserid, "u1"), 1);
  EXPECT_STREQ(account.dbusername, "meier");
  EXPECT_EQ(AccountLookup(&host.ctx, &account, AccountByDbusername, "nobody"), 0);
  // The quotes must be matched as part of the value. Pasted raw into the statement, this text
  // would make the condition true for every row.
  EXPECT_EQ(AccountLookup(&host.ctx, &account, AccountByDbusername, "x' OR '1'='1"), 0);
  // The record held "u1" from the earlier lookup, so the empty field shows that a miss clears it.
  EXPECT_STREQ(account.userid, "");
}

TEST_F(AccountRecords, LoginOfSixteenCharactersIsLeftEmpty) {
  AccountRecord account;
  std::vector<std::string> log;
  log = CaptureLogLines([&] {
    EXPECT_EQ(AccountLookup(&host.ctx, &account, AccountByUserid, "u2"), 1);
  });
  // The login has 16 characters and its field holds 15. That column is refused and logged, yet the
  // lookup still returns 1 and fills the remaining fields.
  EXPECT_EQ(log, std::vector<std::string>{"error: DB field too long (> 15)"});
  EXPECT_STREQ(account.dbusername, "");
  EXPECT_STREQ(account.dbpassword, "pw");
  // "1", "true" and "on" are not "yes".
  EXPECT_EQ(account.allow.allow_ext, 0);
  EXPECT_EQ(account.allow.allow_mobile, 0);
  EXPECT_EQ(account.allow.allow_special, 1);
  EXPECT_EQ(account.allow.allow_abroad, 0);
}

// Rows whose keys were left empty are never found by an empty value: a request without
// a login must not log in as them.
TEST_F(AccountRecords, EmptyValueFindsNoRowWithAnEmptyKey) {
  // This row and the directory entry below give an empty value something to match, so the zeros in
  // the loop are refusals and not mere misses.
  TestHostRun(&host, "INSERT INTO account VALUES ('', 'Leer', '', '', 'yes', 'yes', 'yes', 'yes')");
  host.directory[""] = {{"sAMAccountName", "leer"}};
  AccountRecord account;
  int before = host.queries;
  for (const char* column : {AccountByDbusername, AccountByUserid, AccountBySid}) {
    // Filled with junk so that an empty account name proves the record was cleared.
    memset(&account, 0x55, sizeof account);
    EXPECT_EQ(AccountLookup(&host.ctx, &account, column, ""), 0) << column;
    EXPECT_STREQ(account.account, "") << column;
  }
  // The unchanged counter shows that the empty value was turned away before a query was sent.
  EXPECT_EQ(host.queries, before);
}

TEST_F(AccountRecords, ColumnOutsideTheFixedNamesIsRefused) {
  AccountRecord account;
  int before = host.queries;
  // Names are compared exactly, so "USERID" is refused too. The third one would close a bracketed
  // column name and add a condition of its own if it reached the SQL text.
  for (const char* column : {"account", "USERID", "userid] = 'u1' OR [userid", ""})
    EXPECT_EQ(AccountLookup(&host.ctx, &account, column, "u1"), 0) << column;
  EXPECT_EQ(host.queries, before);
}

TEST_F(AccountRecords, DirectoryUserBySid) {
  host.directory["S-1-5-21-7"] = {{"sAMAccountName", "jdoe"}};
  AccountRecord account;
  memset(&account, 0x55, sizeof account);
  ASSERT_EQ(AccountLookup(&host.ctx, &account, "SID", "S-1-5-21-7"), 1);
  EXPECT_STREQ(account.userid, "S-1-5-21-7");
  EXPECT_STREQ(account.account, "jdoe");
  EXPECT_STREQ(account.dbusername, "");
  EXPECT_STREQ(account.dbpassword, "");
  // A directory user gets the four permissions without a row that grants them; the sum is 4 when
  // each flag is 1.
  EXPECT_EQ(account.allow.allow_ext + account.allow.allow_mobile + account.allow.allow_special +
                account.allow.allow_abroad,
            4);
  // The SID is answered by the directory alone, without SQL.
  EXPECT_EQ(host.queries, 0);

  ASSERT_EQ(AccountLookup(&host.ctx, &account, AccountBySid, "S-1-5-21-8"), 0);
  AccountRecord zero;
  memset(&zero, 0, sizeof zero);
  // Comparing the whole record with zeros shows that nothing of "jdoe" is left after the miss.
  EXPECT_EQ(memcmp(&account, &zero, sizeof zero), 0);
}

TEST_F(AccountRecords, Mailbox) {
  MailboxRecord box;
  ASSERT_EQ(MailboxLookup(&host.ctx, &box, "201"), 1);
  EXPECT_STREQ(box.pin, "1234");
  EXPECT_STREQ(box.email, "a@example.org");
  EXPECT_STREQ(box.greeting, "greet201");
  EXPECT_EQ(box.pin_always, 1);
  // The seed has NULL in this column, which counts as no.
  EXPECT_EQ(box.deny_msg, 0);
  EXPECT_EQ(MailboxLookup(&host.ctx, &box, "202"), 0);
  EXPECT_STREQ(box.phone_int, "");
}

TEST_F(AccountRecords, MervolaMissingRowKeepsRecordSoDefaultsFillIt) {
  MervolaRecord caller;
  memset(&caller, 0, sizeof caller);
  // Marks the record so that the checks after the miss can tell an untouched record from a cleared
  // one. A caller can look up a number first and then the defaults key into the same record.
  strcpy(caller.phone_last, "kept");
  caller.exec_callback = 7;
  EXPECT_EQ(MervolaLookup(&host.ctx, &caller, "0999"), 0);
  EXPECT_STREQ(caller.phone_last, "kept");
  EXPECT_EQ(caller.exec_callback, 7);
  ASSERT_EQ(MervolaLookup(&host.ctx, &caller, MervolaDefaultsKey), 1);
  EXPECT_STREQ(caller.phone_remote, "*");
  // Once a row is found its values replace the old ones, even when they are empty: "kept" becomes
  // "" and 7 becomes the value for "no".
  EXPECT_STREQ(caller.phone_last, "");
  EXPECT_EQ(caller.exec_callback, ExecCallbackNone);
  EXPECT_EQ(caller.allow_callback, 1);
  EXPECT_EQ(caller.allow.allow_ext, 1);
  EXPECT_EQ(caller.allow.allow_mobile, 0);
  EXPECT_EQ(caller.allow.allow_special, 1);
  ASSERT_EQ(MervolaLookup(&host.ctx, &caller, "0301"), 1);
  EXPECT_EQ(caller.exec_callback, ExecCallbackRedirect);
  EXPECT_STREQ(caller.phone_last, "0302");
}

TEST_F(AccountRecords, MervolaTooLongFieldIsEmptyNotStale) {
  // One digit more than the 127 that phone_last can hold.
  std::string longNumber(128, '9');
  TestHostRun(&host, ("INSERT INTO mervola VALUES ('0401', '" + longNumber +
                      "', '1', '', '', '', '', '')").c_str());
  MervolaRecord caller;
  memset(&caller, 0, sizeof caller);
  // A refused copy leaves the old text in its field, so the lookup has to empty the field first,
  // or this text would pass for the caller's last number.
  strcpy(caller.phone_last, "stale");
  std::vector<std::string> log =
      CaptureLogLines([&] { EXPECT_EQ(MervolaLookup(&host.ctx, &caller, "0401"), 1); });
  EXPECT_EQ(log, std::vector<std::string>{"error: DB field too long (> 127)"});
  EXPECT_STREQ(caller.phone_last, "");
  // Columns after the refused one are still read: the row's '1' arrives as the call-back value.
  EXPECT_EQ(caller.exec_callback, ExecCallbackCallBack);
}

TEST_F(AccountRecords, MervolaInsertRoundTrip) {
  const char* select = "SELECT * FROM mervola WHERE phone_remote = 'O''Hara'";
  std::initializer_list<const char*> columns = {"phone_last", "exec_callback", "allow_callback",
                                                "allow_ext", "allow_mobile", "allow_special",
                                                "allow_abroad"};
  MervolaRecord record;
  memset(&record, 0, sizeof record);
  strcpy(record.phone_remote, "O'Hara");
  EXPECT_EQ(MervolaInsert(&host.ctx, &record), 1);
  // Seven columns joined by six bars: zero flags and a zero callback value are written as empty
  // text, not as "no" or "0".
  EXPECT_EQ(TestHostRows(&host, select, columns), std::vector<std::string>{"||||||"});

  // Removes the first row, so that the query below finds a single one.
  TestHostRun(&host, "DELETE FROM mervola");
  strcpy(record.phone_last, "0170");
  record.exec_callback = ExecCallbackRedirect;
  record.allow_callback = 1;
  record.allow = AllowFlags{1, 0, 1, 0};
  EXPECT_EQ(MervolaInsert(&host.ctx, &record), 1);
  // The callback value is stored as its number, 2, and a set flag as "yes". The flags 1, 0, 1, 0
  // therefore read "yes||yes|" at the end of the line.
  EXPECT_EQ(TestHostRows(&host, select, columns),
            std::vector<std::string>{"0170|2|yes|yes||yes|"});
  MervolaRecord back;
  ASSERT_EQ(MervolaLookup(&host.ctx, &back, "O'Hara"), 1);
  EXPECT_EQ(back.exec_callback, ExecCallbackRedirect);
  EXPECT_EQ(back.allow.allow_special, 1);

  HostDbInjectFault(host.db, "INSERT INTO [mervola]*", 0, 1);
  EXPECT_EQ(MervolaInsert(&host.ctx, &record), 0);
}

TEST_F(AccountRecords, FailedQueriesFindNothing) {
  // The rows asked for below are in the seed, so each 0 can come only from the failed query.
  HostDbInjectFault(host.db, "SELECT*", 0, -1);
  AccountRecord account;
  MailboxRecord box;
  MervolaRecord caller;
  memset(&caller, 0, sizeof caller);
  EXPECT_EQ(AccountLookup(&host.ctx, &account, AccountByDbusername, "meier"), 0);
  EXPECT_EQ(MailboxLookup(&host.ctx, &box, "201"), 0);
  EXPECT_EQ(MervolaLookup(&host.ctx, &caller, "0301"), 0);
}

}  // namespace
