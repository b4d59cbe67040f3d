// INI texts read and edited as the classic profile functions do.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "common/ini_text.h"

namespace {

// The value a reader gets, or "<missing>".
std::string Read(const std::string& text, const char* section, const char* key) {
  IniDocument doc;
  IniParse(text.data(), text.size(), &doc);
  std::string value;
  // Looking up and unquoting are separate steps: the lookup hands over the value with its quotes.
  // The marker keeps a missing key apart from an empty value.
  return IniFindValue(doc, section, key, &value) ? IniUnquote(value) : "<missing>";
}

std::string Edit(const std::string& text, const char* section, const char* key, const char* value,
                 int* changed = nullptr) {
  IniDocument doc;
  IniParse(text.data(), text.size(), &doc);
  int rc = IniSetValue(&doc, section, key, value);
  // The text is serialized whatever the result, so a test can also check that a refused edit left
  // it alone.
  if (changed) *changed = rc;
  return IniSerialize(doc);
}

}  // namespace

TEST(IniRead, TextsAsTheProfileFunctionsReadThem) {
  // Quotes go only as a matching pair around the whole value, so "x' and a lone quote stay. The
  // first match wins for sections as well as keys: with two [s] sections, a key in the second is
  // not found. An unclosed [x does not start a section; it is a line without an equals sign, so
  // asking for it finds no value.
  struct Row {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    const char* value;
  } rows[] = {
      {"plain", "[main]\r\na=1\r\n", "main", "a", "1"},
      {"blanks around everything", "  [main]  \r\n \t a  =  1 2  \r\n", "main", "a", "1 2"},
      {"names ignore case", "[MAIN]\r\nKey=x\r\n", "main", "kEY", "x"},
      {"requested names are trimmed", "[main]\r\na=x\r\n", " main ", " a ", "x"},
      {"empty value", "[main]\r\na=\r\n", "main", "a", ""},
      {"double quotes dropped", "[main]\r\na=\"x y\"\r\n", "main", "a", "x y"},
      {"single quotes dropped", "[main]\r\na='x'\r\n", "main", "a", "x"},
      {"quoted blanks kept", "[main]\r\na=\" x \"\r\n", "main", "a", " x "},
      {"quoted empty", "[main]\r\na=\"\"\r\n", "main", "a", ""},
      {"unmatched quotes kept", "[main]\r\na=\"x'\r\n", "main", "a", "\"x'"},
      {"lone quote kept", "[main]\r\na=\"\r\n", "main", "a", "\""},
      {"inner quote kept", "[main]\r\na=x\"y\"\r\n", "main", "a", "x\"y\""},
      {"equals sign in value", "[main]\r\na=b=c\r\n", "main", "a", "b=c"},
      {"first duplicate key wins", "[main]\r\na=1\r\na=2\r\n", "main", "a", "1"},
      {"only first duplicate section", "[s]\r\na=1\r\n[s]\r\nb=2\r\n", "s", "b", "<missing>"},
      {"key of another section", "[s]\r\na=1\r\n[t]\r\n", "t", "a", "<missing>"},
      {"key without equals sign", "[main]\r\na\r\n", "main", "a", "<missing>"},
      {"comment is no key", "[main]\r\n;a=1\r\n", "main", "a", "<missing>"},
      {"keys before any section", "a=1\r\n[main]\r\n", "main", "a", "<missing>"},
      {"line feeds only", "[main]\na=1\nb=2", "main", "b", "2"},
      {"carriage returns only", "[main]\ra=1\rb=2\r", "main", "b", "2"},
      {"last line without end", "[main]\r\na=1", "main", "a", "1"},
      {"bracket inside section name", "[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
      {"unclosed section is a key line", "[main]\r\n[x\r\n", "main", "[x", "<missing>"},
      {"Latin-1 bytes", "[main]\r\nname=M\xE4rz\r\n", "main", "name", "M\xE4rz"},
      {"end-of-file mark is a blank", "[main]\r\na=1\x1a\r\n", "main", "a", "1"},
      {"empty file", "", "main", "a", "<missing>"},
  };
  // Lookup goes by the section and key as given in the row, including blanks and case, so trimming
  // and case folding are left to the functions under test.
  for (const Row& r : rows) EXPECT_EQ(Read(r.text, r.section, r.key), r.value) << r.what;
}

TEST(IniRead, ListsKeysWithoutComments) {
  IniDocument doc;
  // Holds a comment, a blank line, a key without an equals sign and a key with an empty value. The
  // first two are left out of the list and the last two are in it, while d belongs to the next
  // section.
  const std::string text = "[main]\r\n;note\r\nA=1\r\n\r\nb\r\nc=\r\n[other]\r\nd=4\r\n";
  IniParse(text.data(), text.size(), &doc);
  std::vector<std::string> names;
  ASSERT_EQ(IniListKeys(doc, "MAIN", &names), 1);
  // Names come back in file order and in their own case, although the section was asked for as
  // "MAIN".
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(IniListKeys(doc, "none", &names), 0);
}

TEST(IniEdit, ChangesOnlyTheLineConcerned) {
  // In the first row key "A" finds " a = 1 " and the line becomes "a=2": the file's spelling of
  // the key stays and the blanks go. A new key goes after the section's last key, before the blank
  // line and comment that lead to the next section. A new section is set off by a blank line.
  struct Row {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    // Null deletes the key, while an empty string writes it with nothing after the equals sign.
    // Leading blanks are dropped but trailing ones are stored, so "  1 " becomes "1 ".
    const char* value;
    // The whole text is compared, so line ends count: a file with bare line feeds keeps them for
    // added lines, and an empty one gets CR LF.
    std::string result;
  } rows[] = {
      {"replace keeps comments", "; top\r\n[main]\r\n a = 1 \r\n; c\r\n", "main", "A", "2",
       "; top\r\n[main]\r\na=2\r\n; c\r\n"},
      {"new key after the last key", "[main]\r\na=1\r\n\r\n; next\r\n[x]\r\n", "main", "b", "2",
       "[main]\r\na=1\r\nb=2\r\n\r\n; next\r\n[x]\r\n"},
      {"new key in an empty section", "[main]\r\n[x]\r\n", "main", "b", "", "[main]\r\nb=\r\n[x]\r\n"},
      {"new section at the end", "[main]\r\na=1\r\n", "spool", "fax.in", "/var/f/",
       "[main]\r\na=1\r\n\r\n[spool]\r\nfax.in=/var/f/\r\n"},
      {"new file", "", "main", "a", "1", "[main]\r\na=1\r\n"},
      {"leading blanks of the value dropped", "", "main", "a", "  1 ", "[main]\r\na=1 \r\n"},
      {"delete the first duplicate", "[main]\r\na=1\r\na=2\r\n", "main", "a", nullptr, "[main]\r\na=2\r\n"},
      {"key without equals sign gets one", "[main]\r\na\r\n", "main", "a", "", "[main]\r\na=\r\n"},
      {"line feed file stays so", "[main]\na=1\n", "main", "b", "2", "[main]\na=1\nb=2\n"},
      {"write into the first duplicate section", "[s]\r\n[s]\r\n", "s", "k", "v", "[s]\r\nk=v\r\n[s]\r\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(Edit(r.text, r.section, r.key, r.value), r.result) << r.what;
}

TEST(IniEdit, UnchangedAndRefused) {
  // Each row must give back exactly this text, whether there was nothing to do or the edit was
  // refused.
  const std::string text = "[main]\r\na=1\r\n";
  struct Row {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    // 0 means the text already says what was asked, -1 that the request was refused. Refused are
    // names and values that would read back as something else: key "a=b" with value 1 would become
    // key "a" with value "b=1", and a line break in the value could open a section [x].
    int changed;
  } rows[] = {
      {"same value", "main", "a", "1", 0},
      {"same value after trimming", "main", "a", " 1", 0},
      {"delete a missing key", "main", "z", nullptr, 0},
      {"line break in value", "main", "a", "1\r\n[x]", -1},
      {"line break in key", "main", "a\nb", "1", -1},
      {"equals sign in key", "main", "a=b", "1", -1},
      {"bracket opens key", "main", "[a", "1", -1},
      {"bracket in section", "ma]in", "a", "1", -1},
      {"empty key", "main", " ", "1", -1},
      {"empty section", "", "a", "1", -1},
  };
  for (const Row& r : rows) {
    // Starts at a value no row expects, so a result that was never stored fails the check.
    int changed = 99;
    EXPECT_EQ(Edit(text, r.section, r.key, r.value, &changed), text) << r.what;
    EXPECT_EQ(changed, r.changed) << r.what;
  }
}

TEST(IniStruct, HexPerByteThenByteSumChecksum) {
  const unsigned char bytes[] = {0x00, 0x01, 0xAB, 0xFF};
  EXPECT_EQ(IniStructEncode(bytes, sizeof bytes), "0001ABFFAB");  // 0x00+0x01+0xAB+0xFF = 0x1AB
  // No bytes still give a checksum, the sum 0, so the text is "00" and not empty.
  EXPECT_EQ(IniStructEncode(bytes, 0), "00");
  // Only the low byte of the sum is kept, so 0x1AB ends the text as AB. "0001ABAC" is valid in
  // itself, as 0x00+0x01+0xAB is 0xAC, but holds three bytes where four are wanted. The row with a
  // blank has the right length and fails on the character alone.
  struct Row {
    const char* what;
    std::string value;
    int ok;
  } rows[] = {
      {"upper case", "0001ABFFAB", 1},
      {"lower case", "0001abffab", 1},
      {"wrong checksum", "0001ABFFAC", 0},
      {"one byte short", "0001ABAC", 0},
      {"odd length", "0001ABFFAB0", 0},
      {"not hex", "0001ABFGAB", 0},
      {"blank inside", "0001AB FAB", 0},
  };
  for (const Row& r : rows) {
    // The first byte of the sample is 0, so a 9 left in out[0] shows that nothing was decoded into
    // it.
    unsigned char out[4] = {9, 9, 9, 9};
    EXPECT_EQ(IniStructDecode(r.value, out, sizeof out), r.ok) << r.what;
    if (r.ok) {
      EXPECT_EQ(0, memcmp(out, bytes, sizeof out)) << r.what;
    } else {
      EXPECT_EQ(out[0], 9) << r.what;  // untouched
    }
  }
}
