// GUID text: the field layout of the text and bounded writes into short buffers.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "common/guid.h"

namespace {

const GUID kSample = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const char kSampleText[] = "01234567-89ab-cdef-0123-456789abcdef";

}  // namespace

TEST(GuidToString, FieldsInOrderLowerCase) {
  char text[GuidStringSize];
  GuidToString(text, sizeof text, &kSample);
  EXPECT_STREQ(text, kSampleText);
  // Small values show the padding: 0xA must fill eight digits, 0xB four, and each byte of Data4
  // two.
  const GUID leadingZeros = {0x0000000A, 0x000B, 0x00C0, {0, 1, 2, 3, 4, 5, 6, 0xFF}};
  GuidToString(text, sizeof text, &leadingZeros);
  EXPECT_STREQ(text, "0000000a-000b-00c0-0001-0203040506ff");
}

// Narrow and 16-bit forms receive the first size - 1 characters and a terminator.
TEST(GuidToString, BoundedWrites) {
  // Size 1 has room for the terminator only, 9 ends just before the first hyphen, 36 loses the
  // last digit, 37 fits exactly and 60 leaves room to spare. Zero has its own test, since size - 1
  // would wrap around.
  for (size_t size : {size_t{1}, size_t{2}, size_t{9}, size_t{36}, size_t{37}, size_t{60}}) {
    SCOPED_TRACE(size);
    size_t expectedLength = size - 1 < GuidStringLength ? size - 1 : GuidStringLength;
    std::string expected(kSampleText, expectedLength);

    char narrow[64];
    // The filler shows where writing stopped. The largest size is 60, so the byte at index size is
    // still inside the 64.
    memset(narrow, '#', sizeof narrow);
    GuidToString(narrow, size, &kSample);
    EXPECT_EQ(std::string(narrow), expected);
    EXPECT_EQ(narrow[size], '#');  // nothing beyond the buffer

    char16_t wide[64];
    for (auto& ch : wide) ch = u'#';
    GuidToStringW(wide, size, &kSample);
    // The expected text is plain ASCII, so widening it character by character gives the right
    // 16-bit text.
    EXPECT_EQ(std::u16string(wide), std::u16string(expected.begin(), expected.end()));
    EXPECT_EQ(wide[size], u'#');
  }
}

TEST(GuidToString, SizeZeroWritesNothing) {
  // With room for nothing, not even a terminator may be stored; one at index 0 would turn "##"
  // into an empty string.
  char narrow[4] = "##";
  GuidToString(narrow, 0, &kSample);
  GuidCreateString(narrow, 0);
  EXPECT_STREQ(narrow, "##");
  char16_t wide[4] = u"##";
  GuidToStringW(wide, 0, &kSample);
  GuidCreateStringW(wide, 0);
  EXPECT_EQ(std::u16string(wide), u"##");
}

TEST(GuidCreateString, ShapeOfTheText) {
  char text[GuidStringSize];
  GuidCreateString(text, sizeof text);
  // Must come before the loop: strchr also finds the terminating zero, so a text that ended early
  // would pass the digit check.
  ASSERT_EQ(strlen(text), GuidStringLength);
  for (size_t i = 0; i < GuidStringLength; ++i) {
    // Groups of 8, 4, 4 and 4 digits, each followed by a hyphen, put the hyphens at 8, 13, 18 and
    // 23.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(text[i], '-') << i;
    } else {
      EXPECT_TRUE(strchr("0123456789abcdef", text[i]) != nullptr) << i;
    }
  }
  char16_t wide[GuidStringSize];
  GuidCreateStringW(wide, GuidStringSize);
  EXPECT_EQ(std::u16string(wide).size(), GuidStringLength);
  EXPECT_EQ(wide[8], u'-');
  EXPECT_EQ(wide[23], u'-');
}
