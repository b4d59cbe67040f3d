// Contacts from table contact and from the test host's directory, with the attribute
// map loaded from ad_attributes (once for this whole test program).
#include "dialog/framework/contacts.h"

#include <gtest/gtest.h>
#include <string.h>

#include "dialog/framework/active_directory.h"
#include "tests/dialog/framework/support/test_host.h"

namespace {

// Checks how contacts are found by id, phone or fax number, first in table contact and then in the
// host's directory. Ids that look like a SID are resolved through the directory, where
// ad_attributes says which attribute fills which contact field. The fixture loads the same seed
// rows and two directory entries for each test. The host counts queries and directory searches,
// which lets tests prove that a source was not asked.
const char* kSid = "S-1-5-21-100";
const char* kSid2 = "S-1-5-21-200";

// The attribute map is loaded once per program, so changing these ad_attributes rows in a single
// test would not reliably take effect. They include a repeated key, an empty attribute and a NULL
// key on purpose. Number 201 belongs to five rows, of which c1, c2 and c3 qualify; c4 is unused
// and one row has no id.
const char* kSeed =
    "INSERT INTO ad_attributes VALUES ('lastname1', 'wrong');"
    "INSERT INTO ad_attributes VALUES ('lastname1', 'sn');"
    "INSERT INTO ad_attributes VALUES ('firstname1', 'givenName');"
    "INSERT INTO ad_attributes VALUES ('phone_int', 'telephoneNumber');"
    "INSERT INTO ad_attributes VALUES ('phone_fax', 'facsimileTelephoneNumber');"
    "INSERT INTO ad_attributes VALUES ('email', 'mail');"
    "INSERT INTO ad_attributes VALUES ('department', '');"
    "INSERT INTO ad_attributes VALUES (NULL, 'title');"
    "INSERT INTO contact VALUES ('u1', 'c1', 'p0', 'Herr', 'Dr.', 't2', 'Hans', 'Peter', 'Meier',"
    " 'Schulz', 'Einkauf', '201', '0301', '0309', 'hm@example.org', 'yes', 'YES', 'yes', 'no');"
    "INSERT INTO contact (userid, contactid, lastname1, phone_int, used) VALUES"
    " ('u1', 'c2', 'Abel', '201', 'yes'), ('u2', 'c3', 'Berg', '201', 'yes'),"
    " ('u3', 'c4', 'Unused', '201', 'no'), ('u4', '', 'NoId', '201', 'yes'),"
    " ('u5', 'c5', 'Fax', '777', 'yes');"
    "INSERT INTO contact (userid, contactid, lastname1, phone_fax, used) VALUES"
    " ('u6', 'c6', 'Fax2', '0309', 'yes');";

class Contacts : public testing::Test {
 protected:
  void SetUp() override {
    TestHostOpen(&host, kSeed);
    // Shares number 777 with database contact c5, so a search for it finds one match in each
    // source.
    host.directory[kSid] = {{"objectSid", kSid},
                            {"sn", "Adler"},
                            {"givenName", "Eva"},
                            {"telephoneNumber", "777"},
                            {"mail", "eva@example.org"}};
    // Has no givenName or mail, so those fields must come out empty.
    host.directory[kSid2] = {{"objectSid", kSid2}, {"sn", "Zorn"}, {"telephoneNumber", "888"}};
  }
  void TearDown() override { TestHostClose(&host); }
  TestHost host;
};

// Only the prefix "S-1-" is tested, with exact case: "S-1-" alone passes, while "S-1" is one
// character short.
TEST(ContactsSid, IsSidText) {
  struct {
    const char* text;
    int32_t expected;
  } cases[] = {{"S-1-5-21", 1}, {"S-1-", 1}, {"s-1-5", 0}, {"S-1", 0}, {"", 0}, {nullptr, 0}};
  for (auto& c : cases) EXPECT_EQ(IsSidText(c.text), c.expected) << (c.text ? c.text : "NULL");
}

// Flags are stored as text and read without regard to case, so 'YES' also gives 1.
TEST_F(Contacts, ByIdReadsEveryFieldOfAUsedRow) {
  ContactRecord c;
  ASSERT_EQ(ContactById(&host.ctx, &c, "c1"), 1);
  EXPECT_STREQ(c.userid, "u1");
  EXPECT_STREQ(c.parentid, "p0");
  EXPECT_STREQ(c.gender, "Herr");
  EXPECT_STREQ(c.title2, "t2");
  EXPECT_STREQ(c.firstname2, "Peter");
  EXPECT_STREQ(c.lastname2, "Schulz");
  EXPECT_STREQ(c.department, "Einkauf");
  EXPECT_STREQ(c.phone_ext, "0301");
  EXPECT_STREQ(c.phone_fax, "0309");
  EXPECT_STREQ(c.email, "hm@example.org");
  EXPECT_EQ(c.away, 1);
  EXPECT_EQ(c.visible, 1);
  EXPECT_EQ(c.used, 1);
  EXPECT_EQ(c.deny_msg, 0);
  EXPECT_EQ(ContactById(&host.ctx, &c, "c4"), 0);  // used is not 'yes'
  EXPECT_EQ(ContactById(&host.ctx, &c, "none"), 0);
  // The record still held c1 before the failed lookups, so a miss empties it instead of leaving
  // old data.
  EXPECT_STREQ(c.userid, "");
}

// The text has 15 characters and the field takes 14. It is dropped whole, not cut, and the rest of
// the row still loads with result 1.
TEST_F(Contacts, TooLongGenderIsLoggedAndLeftEmpty) {
  TestHostRun(&host, "UPDATE contact SET gender = '123456789012345' WHERE contactid = 'c1'");
  ContactRecord c;
  std::vector<std::string> log =
      CaptureLogLines([&] { EXPECT_EQ(ContactById(&host.ctx, &c, "c1"), 1); });
  EXPECT_EQ(log, std::vector<std::string>{"error: DB field too long (> 14)"});
  EXPECT_STREQ(c.gender, "");
  EXPECT_STREQ(c.lastname1, "Meier");
}

// The SID becomes both the user id and the contact id. The directory supplies no flags, so visible
// and used are set to 1, and away and deny_msg to 0.
TEST_F(Contacts, SidIdComesFromTheDirectory) {
  ContactRecord c;
  ASSERT_EQ(ContactById(&host.ctx, &c, kSid), 1);  // no contact row
  EXPECT_STREQ(c.userid, kSid);
  EXPECT_STREQ(c.contactid, kSid);
  EXPECT_STREQ(c.lastname1, "Adler");  // the later ad_attributes row for a key wins
  EXPECT_STREQ(c.firstname1, "Eva");
  EXPECT_STREQ(c.phone_int, "777");
  EXPECT_STREQ(c.email, "eva@example.org");
  EXPECT_STREQ(c.department, "");  // mapped to an empty attribute: skipped
  EXPECT_EQ(c.visible, 1);
  EXPECT_EQ(c.used, 1);
  EXPECT_EQ(c.away, 0);
  EXPECT_EQ(c.deny_msg, 0);

  // A SID with a contact row that the directory does not know is not returned.
  TestHostRun(&host, "INSERT INTO contact (contactid, lastname1, used) VALUES ('S-1-9', 'Gone', 'yes')");
  EXPECT_EQ(ContactById(&host.ctx, &c, "S-1-9"), 0);
  EXPECT_STREQ(AdAttributeName("lastname1"), "sn");
  EXPECT_STREQ(AdAttributeName("gender"), "");
  // Keys are matched with exact case, and an unknown key gives an empty name, not null.
  EXPECT_STREQ(AdAttributeName("LASTNAME1"), "");
}

TEST_F(Contacts, ByPhoneDatabaseFirstThenDirectory) {
  ContactRecord list[8];
  ASSERT_EQ(ContactsByPhone(&host.ctx, list, 8, "777"), 2);
  EXPECT_STREQ(list[0].contactid, "c5");
  EXPECT_STREQ(list[1].contactid, kSid);
  // The database match took one of the eight slots, so the directory may fill at most seven.
  EXPECT_EQ(host.adSearchLastCapacity, 7);

  // Three database matches (unused rows and rows without an id are left out).
  ASSERT_EQ(ContactsByPhone(&host.ctx, list, 8, "201"), 3);
  ASSERT_EQ(ContactsByFax(&host.ctx, list, 8, "0309"), 2);
  EXPECT_STREQ(list[0].lastname1, "Meier");
  EXPECT_STREQ(list[1].lastname1, "Fax2");
}

// Three rows match 201 but the array holds two. With no slot left, the directory search is
// skipped.
TEST_F(Contacts, FullArrayDoesNotAskTheDirectory) {
  ContactRecord list[2];
  EXPECT_EQ(ContactsByPhone(&host.ctx, list, 2, "201"), 2);
  EXPECT_EQ(host.adSearchCalls, 0);
}

// Results are not merged by id, so callers can meet the same contact twice. The row has no last
// name, yet the first entry shows "Zorn": a database match whose id is a SID is also filled from
// the directory.
TEST_F(Contacts, ContactInBothSourcesIsListedTwice) {
  TestHostRun(&host, "INSERT INTO contact (contactid, phone_int, used) VALUES ('S-1-5-21-200', '888', 'yes')");
  ContactRecord list[4];
  ASSERT_EQ(ContactsByPhone(&host.ctx, list, 4, "888"), 2);
  EXPECT_STREQ(list[0].lastname1, "Zorn");
  EXPECT_STREQ(list[1].lastname1, "Zorn");
}

TEST_F(Contacts, NothingForEmptyNumberOrFailedQuery) {
  ContactRecord list[4];
  EXPECT_EQ(ContactsByPhone(&host.ctx, list, 4, ""), 0);
  EXPECT_EQ(ContactsByPhone(&host.ctx, list, 4, nullptr), 0);
  // An empty or null number returns before any SQL; otherwise it could match contacts that have no
  // number.
  EXPECT_EQ(host.queries, 0);
  // A failed query ends the search with 0. The directory does hold 777, but it is not asked.
  HostDbInjectFault(host.db, "SELECT * FROM [contact] WHERE [phone_int]*", 0, -1);
  EXPECT_EQ(ContactsByPhone(&host.ctx, list, 4, "777"), 0);
  EXPECT_EQ(host.adSearchCalls, 0);
}

TEST_F(Contacts, DirectorySearchClearsEachSlot) {
  ContactRecord list[3];
  // Fills the slots with nonzero bytes, so a field that has no attribute is empty only if the
  // search clears the slot first.
  memset(list, 0x7F, sizeof list);
  ASSERT_EQ(DirectoryContactSearch(&host.ctx, list, 3, "phone_int", "888"), 1);
  EXPECT_STREQ(list[0].lastname1, "Zorn");
  EXPECT_STREQ(list[0].firstname1, "");  // no givenName
  EXPECT_STREQ(list[0].parentid, "");
  EXPECT_EQ(list[0].away, 0);
  EXPECT_EQ(list[0].deny_msg, 0);
  EXPECT_EQ(DirectoryContactSearch(&host.ctx, list, 3, "gender", "x"), 0);  // unmapped
  EXPECT_EQ(DirectoryContactSearch(&host.ctx, list, 0, "phone_int", "888"), 0);
  EXPECT_EQ(DirectoryContactSearch(&host.ctx, list, 3, "phone_int", "999"), 0);
}

// Unlike ContactById, which empties the record on a miss, this call leaves it as it was, so the
// caller must check the result before using the fields.
TEST_F(Contacts, DirectoryContactOfAnUnknownSidKeepsTheRecord) {
  ContactRecord c;
  memset(&c, 0, sizeof c);
  strcpy(c.lastname1, "kept");
  EXPECT_EQ(DirectoryContact(&host.ctx, &c, "S-1-0"), 0);
  EXPECT_STREQ(c.lastname1, "kept");
}

}  // namespace
