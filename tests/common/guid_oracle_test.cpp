// GUIDs checked against libuuid: created GUIDs are random (version 4) UUIDs, and each
// text parses back with uuid_parse into exactly the GUID's bytes in Windows order.
#include <gtest/gtest.h>
#include <string.h>
#include <uuid/uuid.h>

#include <set>
#include <string>

#include "common/guid.h"

namespace {

// The GUID's bytes as its text shows them: Data1..Data3 big-endian, then Data4.
void GuidTextOrderBytes(const GUID& guid, uuid_t out) {
  // Shifts work on the value, so the result does not depend on the machine's byte order:
  // 0x01234567 gives 01 23 45 67. The casts keep the low eight bits.
  out[0] = static_cast<unsigned char>(guid.Data1 >> 24);
  out[1] = static_cast<unsigned char>(guid.Data1 >> 16);
  out[2] = static_cast<unsigned char>(guid.Data1 >> 8);
  out[3] = static_cast<unsigned char>(guid.Data1);
  out[4] = static_cast<unsigned char>(guid.Data2 >> 8);
  out[5] = static_cast<unsigned char>(guid.Data2);
  out[6] = static_cast<unsigned char>(guid.Data3 >> 8);
  out[7] = static_cast<unsigned char>(guid.Data3);
  // Data4 is a byte array already in text order and needs no swapping.
  memcpy(out + 8, guid.Data4, 8);
}

}  // namespace

TEST(GuidOracle, CreatedTextsParseBackToTheGuidBytes) {
  for (int round = 0; round < 200; ++round) {
    GUID guid;
    ASSERT_EQ(GuidCreate(&guid), GuidStatusOk);
    char text[GuidStringSize];
    GuidToString(text, sizeof text, &guid);

    uuid_t parsed;
    // uuid_parse wants the full 36 characters with hyphens in place, so this checks the layout
    // before the bytes are compared.
    ASSERT_EQ(uuid_parse(text, parsed), 0) << text;
    uuid_t expected;
    GuidTextOrderBytes(guid, expected);
    ASSERT_EQ(memcmp(parsed, expected, sizeof parsed), 0) << text;
    // The version sits in the top four bits of Data3 and the variant in the top bits of Data4[0].
    // Both are read from the parsed text, so a misplaced field would show here too.
    EXPECT_EQ(uuid_type(parsed), UUID_TYPE_DCE_RANDOM) << text;
    EXPECT_EQ(uuid_variant(parsed), UUID_VARIANT_DCE) << text;

    char unparsed[GuidStringSize];
    // Writes 36 characters and a terminator, so the buffer must hold 37. The lower-case form is
    // used because the comparison is exact.
    uuid_unparse_lower(expected, unparsed);
    ASSERT_STREQ(text, unparsed);
  }
}

TEST(GuidOracle, FixedGuidsMatchLibuuidText) {
  // Covers all zeros, all ones, and fields with the top bit set or leading zeros, where sign
  // extension or missing padding would change the text.
  const GUID cases[] = {
      {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x80000001, 0x8001, 0x0180, {0x10, 0x01, 0, 0x80, 0x7F, 0xF7, 0x08, 0x90}},
  };
  for (const GUID& guid : cases) {
    char text[GuidStringSize];
    GuidToString(text, sizeof text, &guid);
    uuid_t bytes;
    GuidTextOrderBytes(guid, bytes);
    char reference[GuidStringSize];
    uuid_unparse_lower(bytes, reference);
    EXPECT_STREQ(text, reference);
  }
}

TEST(GuidOracle, CreatedStringsDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    char text[GuidStringSize];
    GuidCreateString(text, sizeof text);
    // insert reports false in second when the text is already in the set, so each text is checked
    // against all earlier ones.
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
  char16_t a[GuidStringSize], b[GuidStringSize];
  GuidCreateStringW(a, GuidStringSize);
  GuidCreateStringW(b, GuidStringSize);
  // Wrapped in strings to compare the characters; comparing the arrays would compare their
  // addresses.
  EXPECT_NE(std::u16string(a), std::u16string(b));
}
