// Rewriting in place: trimming and collapsing, file-name-safe bytes, path extensions
// (only the last component counts), wildcard rename and Latin-1 lower case.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "common/strings.h"

namespace {

// The leading field doubles as a selector: its two marker strings pick the one-argument functions,
// and other values go to StrTrimChars as a character set. A null or empty set leaves that end
// alone, and each set works only at its own end, so "abc" with leading "c" and trailing "a" stays
// whole.
TEST(StrTrim, SpaceAndCharacterSets) {
  struct Case {
    const char* text;
    const char* leading;  // "(space)" selects StrTrimSpace, "(collapse)" StrCollapseSpaces
    const char* trailing;
    const char* expect;
  } cases[] = {
      {" \t\r\nab c\n ", "(space)", nullptr, "ab c"},
      {"\v ab \f", "(space)", nullptr, "\v ab \f"},  // vertical tab and form feed stay
      {" \t ", "(space)", nullptr, ""},
      {"", "(space)", nullptr, ""},
      {"  a   b\t ", "(collapse)", nullptr, "a b"},
      {"a\t\tb  c", "(collapse)", nullptr, "a\t\tb c"},  // tabs inside stay
      {"--a-b--", "-", "-", "a-b"},
      {"--a-b--", "-", nullptr, "a-b--"},
      {"--a-b--", "", "-", "--a-b"},
      {"xyx", "xy", "xy", ""},
      {"abc", "c", "a", "abc"},
  };
  for (const Case& c : cases) {
    // strcpy does not check the length, so a new row must fit 32 bytes with its terminator.
    char text[32];
    strcpy(text, c.text);
    if (!strcmp(c.leading, "(space)"))
      StrTrimSpace(text);
    else if (!strcmp(c.leading, "(collapse)"))
      StrCollapseSpaces(text);
    else
      StrTrimChars(text, c.leading, c.trailing);
    EXPECT_STREQ(text, c.expect) << "[" << c.text << "] " << c.leading;
  }
  // These calls have no expectation: the test passes when they return without crashing.
  StrTrimSpace(nullptr);
  StrTrimChars(nullptr, "a", "a");
  StrCollapseSpaces(nullptr);
}

// Each unsafe byte becomes exactly one other byte, so the length stays the same. The mapping
// cannot be undone: '$', '*' and '?' all become 'S', so different names can end up equal.
TEST(MakeFileNameSafe, ReplacesEveryUnsafeByte) {
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"a:b/c?.txt", "a;bscS.txt"},
      {"\t", "_"},
      {"M\xFCller", "M_ller"},
      {" \"#$%&*+,/:<=>?@[\\]^`|\x7F", "_'-SPUSp.s;legSa_b_v'ph"},
      {"az AZ 09 !'()-.;_{}~", "az_AZ_09_!'()-.;_{}~"},
  };
  for (const Case& c : cases) {
    char text[64];
    strcpy(text, c.text);
    MakeFileNameSafe(text);
    EXPECT_STREQ(text, c.expect) << c.text;
  }
  // Where char is signed, the last two bytes are negative, which catches a table lookup that
  // forgets to convert to unsigned char.
  char controls[] = "\x01\x1F\x80\xFF";
  MakeFileNameSafe(controls);
  EXPECT_STREQ(controls, "____");
}

TEST(PathSetExtension, ReplacesTheExtensionOfTheLastComponent) {
  struct Case {
    const char* path;
    // The limit counts the terminator: 12 leaves room for the 11 characters of "/tmp/name.t".
    size_t size;
    // A leading dot is optional, and an empty extension still leaves the dot behind.
    const char* extension;
    const char* expect;
  } cases[] = {
      {"C:\\spool\\fax01.sff", 260, "tif", "C:\\spool\\fax01.tif"},
      {"C:\\spool\\fax01.sff", 260, ".pdf", "C:\\spool\\fax01.pdf"},
      {"/var/spool/fax01.sff", 260, "tif", "/var/spool/fax01.tif"},
      {"", 260, "tif", ".tif"},
      {"/tmp/name.sff", 260, "", "/tmp/name."},
      {"/tmp/name", 260, "log", "/tmp/name.log"},
      {"a.tar.gz", 260, "zip", "a.tar.zip"},
      // A dot in a folder name must not send the file into another folder.
      {"C:\\data.old\\file", 260, "log", "C:\\data.old\\file.log"},
      {"/var/spool/fax.out/doc", 260, "tif", "/var/spool/fax.out/doc.tif"},
      {"/var/spool/fax.out/", 260, "tif", "/var/spool/fax.out/.tif"},
      {"/tmp/name.sff", 12, "tiff", "/tmp/name.t"},  // bounded by size
  };
  for (const Case& c : cases) {
    char path[260];
    strcpy(path, c.path);
    PathSetExtension(path, c.size, c.extension);
    EXPECT_STREQ(path, c.expect) << c.path << " + " << c.extension;
  }
}

// Each star in the target is replaced by the text that the pattern's star covered. For "ABcd" and
// "*cd" that is "AB", so "x*y*" gives "xAByAB". Matching ignores ASCII case, but the inserted text
// keeps its own.
TEST(StrRenameWildcard, RewritesFromTheTarget) {
  struct Case {
    const char* name;
    size_t size;
    const char* pattern;
    const char* target;
    // Tells only whether the pattern matched: a result cut short by size still gives 1.
    int result;
    const char* expect;
  } cases[] = {
      {"Report.TXT", 64, "*.txt", "*.bak", 1, "Report.bak"},
      {"fax0042.tif", 64, "fax*", "in*", 1, "in0042.tif"},
      {"ABcd", 64, "*cd", "x*y*", 1, "xAByAB"},
      {"Report.TXT", 64, "*.doc", "*.bak", 0, "Report.TXT"},  // no match: unchanged
      {"same", 64, "SAME", "new*name", 1, "newname"},         // no star: star dropped
      {"fax0042.tif", 64, "fax*", nullptr, 1, ""},
      {"fax0042.tif", 6, "fax*", "in*", 1, "in004"},           // bounded by size
      {"fax0042.tif", 3, "fax*", "in*", 1, "in"},
      {"", 64, "*", "x", 0, ""},
      {"abc", 64, "", "x", 0, "abc"},
  };
  for (const Case& c : cases) {
    char name[64];
    strcpy(name, c.name);
    EXPECT_EQ(StrRenameWildcard(name, c.size, c.pattern, c.target), c.result) << c.name << " " << c.pattern;
    EXPECT_STREQ(name, c.expect) << c.name << " " << c.pattern;
  }
}

// A capital and its small letter lie 0x20 apart, as in 0xC4 and 0xE4. The multiplication sign 0xD7
// sits among the capitals and must be left out, or it would become the division sign 0xF7. '@' and
// '[' are the direct neighbours of 'A' and 'Z'.
TEST(CharToLowerLatin1, FoldsAsciiAndLatin1CapitalsOnly) {
  const char cases[][2] = {
      {'A', 'a'}, {'Z', 'z'}, {'@', '@'}, {'[', '['}, {'a', 'a'},
      {'\xC0', '\xE0'}, {'\xC4', '\xE4'}, {'\xDE', '\xFE'},
      {'\xD7', '\xD7'},  // the multiplication sign has no lower case
      {'\xDF', '\xDF'}, {'\xE4', '\xE4'}, {'\xBF', '\xBF'}, {'\xFF', '\xFF'},
  };
  // The cast through unsigned char makes a failure print 196 for 0xC4 instead of a negative
  // number.
  for (const auto& c : cases)
    EXPECT_EQ(CharToLowerLatin1(c[0]), c[1]) << static_cast<int>(static_cast<unsigned char>(c[0]));
}

}  // namespace
