// Display names and spoken names of contacts, with pronunciations from soundslike.
#include "dialog/framework/contact_names.h"

#include <gtest/gtest.h>
#include <string.h>

#include "tests/dialog/framework/support/test_host.h"

namespace {

// Checks the texts built from a contact's name fields: the one shown on screen and the two spoken
// ones, full and formal. Contact builds a zeroed record with strcpy, so every argument must fit
// its field. The fixture seeds soundslike with replacement pronunciations; the speaking functions
// put these into one text, which the host records in played, followed by a pause item. Because
// played accumulates, tests clear it before each case they compare.
ContactRecord Contact(const char* gender, const char* title, const char* first1,
                      const char* first2, const char* last1, const char* last2,
                      const char* department = "") {
  ContactRecord c;
  memset(&c, 0, sizeof c);
  strcpy(c.gender, gender);
  strcpy(c.title1, title);
  strcpy(c.firstname1, first1);
  strcpy(c.firstname2, first2);
  strcpy(c.lastname1, last1);
  strcpy(c.lastname2, last2);
  strcpy(c.department, department);
  return c;
}

using Items = std::vector<std::string>;

class ContactNames : public testing::Test {
 protected:
  void SetUp() override {
    // The name is stored with the single byte E9, and the contacts below use the same byte so that
    // the lookup matches. The quote after it also ends the hex escape, which would otherwise take
    // in a following hex digit.
    TestHostOpen(&host,
                 "INSERT INTO soundslike VALUES ('Meyer', 'Mayr', 1);"
                 "INSERT INTO soundslike VALUES ('Frau', 'Frauu', 1);"
                 "INSERT INTO soundslike VALUES ('Jos\xE9', 'Chosee', 1);"
                 "INSERT INTO soundslike VALUES ('IT', 'I T', 1);");
  }
  void TearDown() override { TestHostClose(&host); }
  TestHost host;
};

// "Herr" or "Frau" in any case joins the two last names with a hyphen, and any other gender text
// with a blank. The joiner is written even if the first last name is empty, hence "-Schulz" and "
// Schulz".
TEST_F(ContactNames, DisplayName) {
  struct {
    ContactRecord contact;
    const char* expected;
  } cases[] = {
      {Contact("Herr", "Dr.", "Hans", "", "Meyer", "Schulz"), "Dr. Hans Meyer-Schulz"},
      {Contact("FRAU", "", "Eva", "", "Berg", "Tal"), "Eva Berg-Tal"},
      {Contact("", "", "", "", "Muster", "GmbH"), "Muster GmbH"},
      {Contact("Firma", "", "", "", "Muster", "GmbH"), "Muster GmbH"},
      {Contact("herr", "", "", "", "", "Schulz"), "-Schulz"},
      {Contact("", "", "", "", "", "Schulz"), " Schulz"},
      {Contact("", "Prof.", "", "", "", ""), "Prof. "},
      {Contact("", "", "", "", "", ""), ""},
  };
  for (auto& c : cases) {
    char out[128];
    EXPECT_EQ(ContactDisplayName(&host.ctx, &c.contact, out, sizeof out), out);
    EXPECT_STREQ(out, c.expected);
  }
  char small[8] = "x";
  ContactRecord c = Contact("", "Dr.", "Hans", "", "Meyer", "");
  ContactDisplayName(&host.ctx, &c, small, sizeof small);
  // Eight bytes leave room for seven characters and the terminator.
  EXPECT_STREQ(small, "Dr. Han");
  EXPECT_EQ(ContactDisplayName(&host.ctx, nullptr, small, sizeof small), nullptr);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(ContactDisplayName(&host.ctx, &c, nullptr, 8), nullptr);
}

// The parts are title, first names, last names and, after a comma, the department. A first name
// brings its own trailing blank but a last name does not, so "Mayr" ends without one and "Eva "
// with one. Gender is left out.
TEST_F(ContactNames, SpokenFullName) {
  struct {
    ContactRecord contact;
    const char* spoken;
  } cases[] = {
      {Contact("Herr", "Dr.", "Jos\xE9", "Peter", "Meyer", "Schulz", "IT"),
       "Dr. Chosee Peter Mayr Schulz, I T "},
      {Contact("", "", "", "Peter", "Meyer", ""), "Mayr"},  // firstname2 needs firstname1
      {Contact("", "", "Eva", "", "", "Tal"), "Eva "},      // lastname2 needs lastname1
      {Contact("", "Meyer", "", "", "", ""), "Meyer "},      // the title is not pronounced
  };
  for (auto& c : cases) {
    host.played.clear();
    EXPECT_EQ(SayContactName(&host.ctx, &c.contact), 1);
    EXPECT_EQ(host.played, (Items{c.spoken, "@100"}));
  }
  host.played.clear();
  // Only the pause is refused here, so a result of 0 cannot come from the name itself.
  host.refusedItems.insert("@100");
  ContactRecord c = Contact("", "", "", "", "Meyer", "");
  EXPECT_EQ(SayContactName(&host.ctx, &c), 0);  // the pause's result
  EXPECT_EQ(SayContactName(&host.ctx, nullptr), 0);
}

// With a gender the first name is dropped; without one it takes the place of the salutation, as in
// "Chosee Mayr ". If nothing is left to say, the empty text and the pause are still played and the
// result is 1.
TEST_F(ContactNames, SpokenFormalName) {
  struct {
    ContactRecord contact;
    const char* spoken;
  } cases[] = {
      {Contact("Frau", "Dr.", "Eva", "", "Meyer", "Schulz"), "Frauu Dr. Mayr Schulz "},
      {Contact("Frau", "", "Eva", "", "Meyer", ""), "Frauu Mayr "},
      {Contact("", "", "Jos\xE9", "", "Meyer", ""), "Chosee Mayr "},
      {Contact("", "", "", "", "", "Tal"), ""},
  };
  for (auto& c : cases) {
    host.played.clear();
    EXPECT_EQ(SayContactFormalName(&host.ctx, &c.contact), 1);
    EXPECT_EQ(host.played, (Items{c.spoken, "@200"}));
  }
}

TEST_F(ContactNames, SpokenNameIsCutToItsLimit) {
  ContactRecord c = Contact("", "", "", "", "", "");
  // The 63 characters and the terminator take 64 bytes in each field filled below.
  std::string word(63, 'w');
  strcpy(c.title1, word.c_str());
  strcpy(c.firstname1, word.c_str());
  strcpy(c.firstname2, word.c_str());
  strcpy(c.lastname1, word.c_str());
  strcpy(c.lastname2, word.c_str());
  strcpy(c.department, word.c_str());
  TestHostRun(&host, ("INSERT INTO soundslike VALUES ('" + word + "', '" + std::string(400, 'p') +
                      "', 1)").c_str());
  SayContactName(&host.ctx, &c);
  ASSERT_EQ(host.played.size(), 2u);
  EXPECT_EQ(host.played[0].size(), ContactSpokenTextMax);
  EXPECT_EQ(host.played[0].substr(0, 64), word + " ");
  // The 400-character pronunciation is itself cut to 255 before it is added. The title, which is
  // not looked up, fills the first 64 characters with its blank, so the first name starts at index
  // 64.
  EXPECT_EQ(host.played[0].substr(64, 256), std::string(255, 'p') + " ");
}

// Meyer comes before Zorn although its row and id come later, so the order is by last name. The
// unused contact and the one without an id are left out. Each contact is spoken in full, then
// formally.
TEST_F(ContactNames, PrerenderSpeaksEveryUsedContactInOrder) {
  TestHostRun(&host,
              "INSERT INTO contact (contactid, lastname1, used) VALUES ('c1', 'Zorn', 'yes'),"
              " ('c2', 'Meyer', 'yes'), ('c3', 'Alt', 'no'), ('', 'Ohne', 'yes')");
  std::vector<std::string> log = CaptureLogLines([&] { PrerenderContactNames(&host.ctx); });
  EXPECT_EQ(host.played, (Items{"Mayr", "@100", "Mayr ", "@200", "Zorn", "@100", "Zorn ", "@200"}));
  ASSERT_EQ(log.size(), 1u);
  // The elapsed time varies, so only the start and the end of the line are compared; rfind from
  // position 0 tests for a prefix.
  EXPECT_EQ(log[0].rfind("generated all prompts in ", 0), 0u) << log[0];
  EXPECT_EQ(log[0].substr(log[0].size() - 3), " ms");

  // Even when the list of contacts cannot be read, one line is logged.
  HostDbInjectFault(host.db, "SELECT [contactid]*", 0, 1);
  log = CaptureLogLines([&] { PrerenderContactNames(&host.ctx); });
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
