// Bounded copies and appends: the cases where a strlcpy/strlcat-style routine goes
// wrong (size 0 and 1, exact fit, unterminated destination), the wide forms, the
// single-byte appends and the counted copy of packed text lists.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "common/strings.h"

namespace {

// Checks the bounded text routines with small tables and fixed buffers whose filler bytes show
// what was left untouched. The size passed is the whole destination, terminator included, and the
// copy and append functions return the length the full text would have had, so a result of at
// least size means a cut. StrCopyCounted works differently: it passes a write position and a
// remaining count from call to call and may end without a terminator.
struct CopyCase {
  const char* src;
  size_t size;
  const char* expect;  // dest afterwards (starts as "########")
  size_t result;
};

TEST(StrLCopy, CutsTerminatesAndReportsTheSourceLength) {
  const CopyCase cases[] = {
      {"abc", 0, "########", 3},  // size 0 writes nothing
      {"abc", 1, "", 3},          // only the terminator
      {"abc", 3, "ab", 3},        // cut
      {"abc", 4, "abc", 3},       // exact fit
      {"abc", 9, "abc", 3},
      {"", 5, "", 0},
  };
  for (const CopyCase& c : cases) {
    // Eight fillers and a terminator, so 9 is the largest size a case may use.
    char dest[9] = "########";
    EXPECT_EQ(StrLCopy(dest, c.src, c.size), c.result) << c.src << " size " << c.size;
    EXPECT_STREQ(dest, c.expect) << c.src << " size " << c.size;
  }
}

struct CatCase {
  const char* dest;
  const char* src;
  size_t size;
  const char* expect;
  // The length of both texts before any cut: "ab" and "cdef" give 6, though size 5 leaves room for
  // only "abcd".
  size_t result;
};

TEST(StrLCat, AppendsWithinTheBound) {
  const CatCase cases[] = {
      {"ab", "cd", 10, "abcd", 4},
      {"ab", "cdef", 5, "abcd", 6},   // cut
      {"abcd", "xy", 5, "abcd", 6},   // dest already size-1 long: nothing appended
      {"", "xyz", 1, "", 3},
      {"ab", "", 3, "ab", 2},
  };
  for (const CatCase& c : cases) {
    char dest[16];
    strcpy(dest, c.dest);
    EXPECT_EQ(StrLCat(dest, c.src, c.size), c.result) << c.dest << "+" << c.src;
    EXPECT_STREQ(dest, c.expect) << c.dest << "+" << c.src;
  }
}

TEST(StrLCat, UnterminatedDestinationIsLeftAlone) {
  char dest[6] = {'a', 'b', 'c', 'd', 0, 0};
  // No terminator lies within the first 4 bytes, so the destination counts as 4 long and the
  // result is 4 + 2. The zero at index 4 is outside the bound and must not be taken into account.
  EXPECT_EQ(StrLCat(dest, "xy", 4), 6u);
  EXPECT_EQ(std::string(dest, 6), std::string("abcd\0\0", 6));
  // With size 0 nothing of the destination counts, which leaves the source length.
  EXPECT_EQ(StrLCat(dest, "xy", 0), 2u);
}

TEST(StrAppend, ReturnsDestAndTakesSizeBeforeSource) {
  char dest[6] = "ab";
  // Returns the destination instead of a length, so a cut is not reported: of "cdefgh" only three
  // characters fit beside "ab".
  EXPECT_EQ(StrAppend(dest, sizeof dest, "cdefgh"), dest);
  EXPECT_STREQ(dest, "abcde");
}

TEST(StrLCopyWide, CountsCharacters) {
  char16_t dest[4] = {u'#', u'#', u'#', u'#'};
  // The size counts char16_t units, not bytes: 4 units hold three characters and the terminator.
  EXPECT_EQ(StrLCopyWide(dest, u"abcdef", 4), 6u);
  EXPECT_EQ(std::u16string(dest), u"abc");
  EXPECT_EQ(StrLCopyWide(dest, u"\x20AC", 0), 1u);
  EXPECT_EQ(std::u16string(dest), u"abc");
}

TEST(StrLCatWide, CountsCharacters) {
  char16_t dest[6] = u"ab";
  EXPECT_EQ(StrLCatWide(dest, u"\x20AC" u"cdef", 6), 7u);
  EXPECT_EQ(std::u16string(dest), u"ab\x20AC" u"cd");
  char16_t full[3] = {u'x', u'y', u'z'};
  // Full without a terminator: the result is 3 + 1 and the last character stays.
  EXPECT_EQ(StrLCatWide(full, u"q", 3), 4u);
  EXPECT_EQ(full[2], u'z');
}

TEST(StrAppendChar, AppendsWithoutBound) {
  char text[8] = "ab";
  // The caller must provide room for one more character and its terminator. The result points at
  // the appended character, not at the new end.
  char* at = StrAppendChar(text, 'c');
  EXPECT_EQ(at, text + 2);
  EXPECT_STREQ(text, "abc");
}

TEST(StrAppendCharBounded, AppendsOnlyWhenTheTerminatorStillFits) {
  // A character is added only if length + 1 is below size: 2 + 1 < 4 appends, 3 + 1 < 4 does not.
  struct Case {
    const char* text;
    size_t size;
    const char* expect;
  } cases[] = {
      {"ab", 4, "abc"},  // text of size-2 bytes: fits
      {"abc", 4, "abc"}, // text of size-1 bytes: full
      {"", 2, "c"},
      {"", 1, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    char text[8];
    strcpy(text, c.text);
    StrAppendCharBounded(text, c.size, 'c');
    EXPECT_STREQ(text, c.expect) << c.text << " size " << c.size;
  }
  // Without a terminator inside the bound there is no end to append to, so nothing changes.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  StrAppendCharBounded(unterminated, 4, 'x');
  EXPECT_EQ(std::string(unterminated, 4), "abcd");
}

TEST(StrCopyCounted, FillsAPackedListAndStopsAtTheCount) {
  char buf[12];
  memset(buf, '#', sizeof buf);
  // The count is smaller than the 12-byte buffer, so the fillers behind it reveal a write too far.
  // "ab" takes 3 bytes and leaves 6, the null text takes 1 and leaves 5, and "cdefgh" would need 7
  // but gets those 5.
  size_t remaining = 9;
  char* p = StrCopyCounted(buf, &remaining, "ab");
  EXPECT_EQ(p, buf + 3);
  EXPECT_EQ(remaining, 6u);
  p = StrCopyCounted(p, &remaining, nullptr);  // null counts as ""
  EXPECT_EQ(p, buf + 4);
  p = StrCopyCounted(p, &remaining, "cdefgh");  // 5 bytes left: cut, unterminated
  EXPECT_EQ(p, buf + 9);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(std::string(buf, 10), std::string("ab\0\0cdefg#", 10));
  EXPECT_EQ(StrCopyCounted(p, &remaining, "x"), p);  // nothing left: nothing written
  EXPECT_EQ(buf[9], '#');
  // A null position or a null count gives null.
  EXPECT_EQ(StrCopyCounted(nullptr, &remaining, "x"), nullptr);
  EXPECT_EQ(StrCopyCounted(buf, nullptr, "x"), nullptr);
}

}  // namespace
