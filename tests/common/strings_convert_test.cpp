// Conversions: UTF-8 to Latin-1 in place (cut sequences, overlong forms, stray bytes,
// never reading past the terminator), Latin-1 to UTF-8, widening and narrowing with
// their size rules, code pages through UTF-16, and the memory routines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/strings.h"

namespace {

// Checks the conversions between UTF-8, Latin-1, UTF-16 and code pages, followed by the
// duplicating and XOR routines. Tables pair an input with the expected text and, where there is
// one, the result. Results do not mean the same everywhere: StrToWide and StrToNarrow count
// without the terminator and return the full capacity after a cut, while StrConvertCodePage
// includes the terminator and ignores the cut. Destinations start with '#' where the tests must
// tell an untouched buffer from an emptied one.
TEST(StrUtf8ToLatin1, DecodesInPlace) {
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x9Fe"
  // would be a single escape. A sequence that is complete but has no Latin-1 character becomes one
  // space, while one cut off by the end of the text is dropped. With unchecked continuation bits,
  // C3 and 'A' (0x41) combine to 0xC0 | 0x01, which is 0xC1.
  struct Case {
    const char* what;
    const char* in;
    const char* expect;
  } cases[] = {
      {"ascii unchanged", "Fax an 030/12345!", "Fax an 030/12345!"},
      {"Latin-1 letters", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xFC\xDF" "e"},
      {"euro sign", "5 \xE2\x82\xAC.", "5  ."},
      {"four-byte sequence", "a\xF0\x9F\x98\x80z", "a z"},
      {"highest two-byte", "\xC3\xBF", "\xFF"},
      {"U+0100", "\xC4\x80", " "},
      {"trailing lone lead byte", "ab\xC3", "ab"},
      {"cut three-byte sequence", "ab\xE2\x82", "ab"},
      {"overlong slash", "a\xC0\xAF" "b", "a b"},
      {"overlong NUL", "a\xC0\x80" "b", "a b"},
      {"overlong three-byte e-acute", "\xE0\x83\xA9", " "},
      {"stray continuation byte", "a\x80" "b", "a b"},
      {"byte beginning no sequence", "a\xFF\xF8" "b", "a  b"},
      {"continuation top bits unchecked", "\xC3" "A", "\xC1"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    char text[32];
    strcpy(text, c.in);
    StrUtf8ToLatin1(text);
    EXPECT_STREQ(text, c.expect) << c.what;
  }
}

// A sequence cut by the terminator must not read on into the bytes behind it.
TEST(StrUtf8ToLatin1, NeverReadsPastTheTerminator) {
  // The byte behind the terminator would complete the euro sign E2 82 AC, so a decoder that trusts
  // the lead byte's length would consume it.
  char text[] = {'x', '\xE2', '\x82', 0, '\xAC', 'y', 0};
  StrUtf8ToLatin1(text);
  EXPECT_STREQ(text, "x");
  EXPECT_EQ(text[4], '\xAC');
  EXPECT_EQ(text[5], 'y');
}

TEST(StrLatin1ToUtf8, EncodesHighBytesAsTwo) {
  // The caller has to allow for the worst case: each of the 6 source bytes may become two, plus
  // the terminator.
  char dest[2 * 6 + 1];
  StrLatin1ToUtf8(dest, "\xC4r\x80\xFF\x7F" "a");
  // C4 splits into its top two bits and lower six, giving C3 84. The byte 80 becomes C2 80, a
  // control character in Latin-1 and not the euro of code page 1252.
  EXPECT_STREQ(dest, "\xC3\x84r\xC2\x80\xC3\xBF\x7F" "a");
  StrLatin1ToUtf8(dest, "");
  EXPECT_STREQ(dest, "");
}

TEST(StrToWide, CountsItsDestinationInBytes) {
  // The size is in bytes and is halved, rounding down: 10 bytes are 5 slots and 9 bytes are 4. A
  // cut text returns the slot count, so 5 means cut and 4 means that "abcd" fitted. Below one
  // whole slot nothing is written, while a null source still produces an empty text.
  struct Case {
    const char* src;
    size_t size;
    const char16_t* expect;  // null: dest untouched
    size_t result;
  } cases[] = {
      {"abcdef", 10, u"abcd", 5},  // 5 slots: cut, last slot terminates
      {"abcd", 10, u"abcd", 4},    // exact fit
      {"abc", 9, u"abc", 3},       // odd size: 4 whole slots
      {"\xE4\xFF", 8, u"\xE4\xFF", 2},
      {"abc", 1, nullptr, 0},
      {"abc", 0, nullptr, 0},
      {nullptr, 8, u"", 0},
  };
  for (const Case& c : cases) {
    char16_t dest[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', 0};
    EXPECT_EQ(StrToWide(dest, c.size, c.src), c.result) << (c.src ? c.src : "(null)") << " " << c.size;
    EXPECT_EQ(std::u16string(dest), c.expect ? c.expect : u"#######") << (c.src ? c.src : "(null)") << " " << c.size;
  }
}

TEST(StrToNarrow, CountsBytesAndMarksWideCharacters) {
  // Characters above 0xFF become '?', and those up to 0xFF keep their value as one byte. As in the
  // widening, a result equal to the size marks a cut: "abcdef" in 4 bytes gives "abc" and 4, "abc"
  // gives 3.
  struct Case {
    const char16_t* src;
    size_t size;
    const char* expect;
    size_t result;
  } cases[] = {
      {u"5 \x20AC", 8, "5 ?", 3},
      {u"\xFC\x0100", 8, "\xFC?", 2},
      {u"abcdef", 4, "abc", 4},  // cut: dest[size-1] terminates, result size
      {u"abc", 4, "abc", 3},
      {u"abc", 0, "#######", 0},
      {nullptr, 4, "", 0},
  };
  for (const Case& c : cases) {
    char dest[8] = "#######";
    EXPECT_EQ(StrToNarrow(dest, c.size, c.src), c.result) << c.expect;
    EXPECT_STREQ(dest, c.expect);
  }
}

TEST(StrConvertCodePage, ConvertsThroughUtf16) {
  // The result is the size needed including the terminator, whatever the bound. Three bytes E4
  // become six in UTF-8, so the result is 7, while size 4 keeps three bytes and splits the second
  // character. A character without a place in the target, invalid input or an unknown code page
  // gives 0 and an empty destination.
  struct Case {
    const char* what;
    unsigned target, source;
    const char* src;
    size_t size;
    const char* expect;
    size_t result;
  } cases[] = {
      {"1252 euro to UTF-8", 65001, 1252, "5\x80", 16, "5\xE2\x82\xAC", 5},
      {"UTF-8 to 1252", 1252, 65001, "\xC3\x9C" "ber", 16, "\xDC" "ber", 5},
      {"850 to 1252", 1252, 850, "\x81\x84", 16, "\xFC\xE4", 3},
      {"437 box drawing to UTF-8", 65001, 437, "\xC4", 16, "\xE2\x94\x80", 4},
      {"1250 to ISO 8859-2", 28592, 1250, "\x8A", 16, "\xA9", 2},
      {"28591 to 1252", 1252, 28591, "\xE9t\xE9", 16, "\xE9t\xE9", 4},
      {"cut by size, result before the bound", 65001, 1252, "\xE4\xE4\xE4", 4, "\xC3\xA4\xC3", 7},
      {"euro has no place in 28591", 28591, 1252, "5\x80", 16, "", 0},
      {"invalid UTF-8", 1252, 65001, "a\xC3", 16, "", 0},
      {"unknown code page", 1252, 12345, "a", 16, "", 0},
  };
  for (const Case& c : cases) {
    char dest[16] = "#";
    EXPECT_EQ(StrConvertCodePage(c.target, dest, c.size, c.source, c.src), c.result) << c.what;
    EXPECT_STREQ(dest, c.expect) << c.what;
  }
  // Unusable arguments also give 0 but leave the destination alone, unlike a conversion that
  // fails.
  char dest[4] = "#";
  EXPECT_EQ(StrConvertCodePage(1252, dest, 0, 1252, "a"), 0u);
  EXPECT_EQ(StrConvertCodePage(1252, dest, 4, 1252, nullptr), 0u);
  EXPECT_STREQ(dest, "#");
  EXPECT_EQ(StrConvertCodePage(1252, nullptr, 4, 1252, "a"), 0u);
}

TEST(StrMemory, DuplicatesAndXor) {
  // The count is an upper limit and the copy is terminated in either case. The caller releases it
  // with free.
  char* s = StrNDup("abcdef", 3);
  EXPECT_STREQ(s, "abc");
  free(s);
  s = StrNDup("ab", 10);
  EXPECT_STREQ(s, "ab");
  free(s);

  const unsigned char block[] = {0, 1, 0xFF, 0};
  void* copy = MemDup(block, sizeof block);
  // Checked before the comparison, since memcmp must not be given null. The zeroes in the block
  // show that the length decides and not a terminator.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(memcmp(copy, block, sizeof block), 0);
  free(copy);

  unsigned char data[] = {0x0F, 0xF0, 0xAA};
  const unsigned char key[] = {0xFF, 0xFF, 0x0F};
  // Works in place: 0F ^ FF is F0 and F0 ^ FF is 0F, while the third byte lies beyond the count of
  // 2.
  MemXor(data, key, 2);
  EXPECT_EQ(data[0], 0xF0);
  EXPECT_EQ(data[1], 0x0F);
  EXPECT_EQ(data[2], 0xAA);  // n bounds the work
  // The first pass turns AA into A5 with key byte 0F, and the second turns it back.
  MemXor(data, key, 3);
  MemXor(data, key, 3);
  EXPECT_EQ(data[2], 0xAA);  // twice restores
  // A null block or key has to be tolerated; these two calls pass simply by returning.
  MemXor(nullptr, key, 3);
  MemXor(data, nullptr, 3);
}

}  // namespace
