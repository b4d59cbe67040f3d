// Searching and comparing: byte search, case-insensitive search (ASCII only),
// prefixes and suffixes with their differing empty-argument rules, the wildcard
// match, the block search and the readability test against a guard page.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "common/strings.h"

namespace {

TEST(StrFindChar, FirstAndLastOccurrence) {
  const char* text = "a.b.c";
  EXPECT_EQ(StrFindChar(text, '.'), text + 1);
  EXPECT_EQ(StrFindLastChar(text, '.'), text + 3);
  EXPECT_EQ(StrFindChar(text, 'x'), nullptr);
  EXPECT_EQ(StrFindChar(text, 0), nullptr);  // the terminator is never found
  EXPECT_EQ(StrFindLastChar(text, 0), nullptr);
  EXPECT_EQ(StrFindChar(nullptr, 'a'), nullptr);
  EXPECT_EQ(StrFindLastChar("", 'a'), nullptr);
  const char* latin = "M\xFCller \xFC";
  EXPECT_EQ(StrFindChar(latin, 0xFC), latin + 1);  // a byte passed as int from 0x80 on
  EXPECT_EQ(StrFindLastChar(latin, '\xFC'), latin + 7);
}

TEST(StrLastChar, LastByteOrZero) {
  EXPECT_EQ(StrLastChar("abc\\"), '\\');
  EXPECT_EQ(StrLastChar(""), 0);
  EXPECT_EQ(StrLastChar(nullptr), 0);
}

TEST(StrFindNoCase, FoldsOnlyAsciiLetters) {
  const char* text = "Subject: \xC4rger mit FAX";
  EXPECT_EQ(StrFindNoCase(text, "fax"), text + 19);
  EXPECT_EQ(StrFindNoCase(text, "SUBJECT:"), text);
  EXPECT_EQ(StrFindNoCase(text, "\xE4rger"), nullptr);  // Latin-1 letters compare exactly
  EXPECT_EQ(StrFindNoCase(text, "\xC4RGER"), text + 9);
  EXPECT_EQ(StrFindNoCase(text, ""), text);
  EXPECT_EQ(StrFindNoCase("fa", "fax"), nullptr);
}

struct AffixCase {
  const char* text;
  const char* affix;
  int startsWith, startsWithNoCase, endsWith, endsWithNoCase;
};

TEST(StrAffixes, PrefixAndSuffixRules) {
  const AffixCase cases[] = {
      {"Report.TXT", "Report", 1, 1, 0, 0},
      {"Report.TXT", "report", 0, 1, 0, 0},
      {"Report.TXT", ".TXT", 0, 0, 1, 1},
      {"Report.TXT", ".txt", 0, 0, 0, 1},
      {"abc", "", 0, 1, 1, 1},  // the empty prefix differs between the two forms
      {"ab", "abc", 0, 0, 0, 0},
      {"", "", 0, 1, 1, 1},
      {"\xC4x", "\xE4", 0, 0, 0, 0},
      {nullptr, "a", 0, 0, 0, 0},
      {"a", nullptr, 0, 0, 0, 0},
  };
  for (const AffixCase& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " / " + (c.affix ? c.affix : "(null)"));
    EXPECT_EQ(StrStartsWith(c.text, c.affix), c.startsWith);
    EXPECT_EQ(StrStartsWithNoCase(c.text, c.affix), c.startsWithNoCase);
    EXPECT_EQ(StrEndsWith(c.text, c.affix), c.endsWith);
    EXPECT_EQ(StrEndsWithNoCase(c.text, c.affix), c.endsWithNoCase);
  }
}

struct WildcardCase {
  const char* text;
  const char* pattern;
  int exact, noCase;
};

TEST(StrMatchWildcard, OneStarAtTheStartOrTheEnd) {
  const WildcardCase cases[] = {
      {"abc", "*", 1, 1},
      {"", "*", 0, 0},
      {"abc", "a*c", 0, 0},  // a star in the middle is a plain byte
      {"a*c", "a*c", 1, 1},
      {"FAX.TIF", "*.tif", 0, 1},
      {"fax0042.tif", "fax*", 1, 1},
      {"FAX0042.tif", "fax*", 0, 1},
      {"fa", "fax*", 0, 0},
      {"xabc", "*abc*", 0, 0},  // leading star wins: needs the ending "abc*"
      {"xabc*", "*abc*", 1, 1},
      {"abc", "abc", 1, 1},
      {"abc", "ABC", 0, 1},
      {"abc", "", 0, 0},
      {nullptr, "*", 0, 0},
      {"abc", nullptr, 0, 0},
  };
  for (const WildcardCase& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " / " + (c.pattern ? c.pattern : "(null)"));
    EXPECT_EQ(StrMatchWildcard(c.text, c.pattern), c.exact);
    EXPECT_EQ(StrMatchWildcardNoCase(c.text, c.pattern), c.noCase);
  }
}

TEST(MemFind, FindsThePatternAnywhereInTheBlock) {
  const char exact[] = {'S', 'f', 'f', 'f'};
  EXPECT_EQ(MemFind(exact, "Sfff", 4), exact);
  EXPECT_EQ(MemFind(exact, "Sfff", 3), nullptr);
  const char longer[] = {0, 'S', 'f', 0, 'x', 'S', 'f', 'f', 'f'};  // zeros inside the block
  EXPECT_EQ(MemFind(longer, "Sfff", sizeof longer), longer + 5);
  EXPECT_EQ(MemFind(longer, "", sizeof longer), nullptr);
  EXPECT_EQ(MemFind(longer, "Sfff", 0), nullptr);
  EXPECT_EQ(MemFind(nullptr, "S", 4), nullptr);
  EXPECT_EQ(MemFind(longer, nullptr, 4), nullptr);
}

TEST(CharIsSpace, OnlyTabLineFeedReturnAndSpace) {
  for (int ch = 0; ch < 256; ++ch)
    EXPECT_EQ(CharIsSpace(ch), ch == 9 || ch == 10 || ch == 13 || ch == 32) << ch;
}

// Two pages, the second one unreadable: texts that run into it are not readable.
TEST(StrIsReadable, StopsAtAnUnreadablePageWithoutFaulting) {
  long page = sysconf(_SC_PAGESIZE);
  char* base = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  memset(base, 'a', page);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  char* end = base + page;

  EXPECT_EQ(StrIsReadable(end - 3), 0);  // no terminator before the guard page
  EXPECT_EQ(StrIsReadable(end), 0);      // starts in the guard page
  EXPECT_EQ(StrIsReadable(nullptr), 0);
  end[-1] = 0;                           // terminator as the last readable byte
  EXPECT_EQ(StrIsReadable(base), 1);     // a whole page long
  EXPECT_EQ(StrIsReadable(end - 1), 1);  // the empty text
  EXPECT_EQ(StrIsReadable("abc"), 1);
  munmap(base, 2 * page);
}

}  // namespace
