// Address texts, range tests, comparison, URL decoding and hexadecimal text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>

#include "dialog/framework/network_address.h"

namespace {

// inet_pton stores the 16 bytes in network order. A text it cannot read fails the test but still
// returns an address, so callers need no check.
IpAddress V6(const char* text, uint32_t scope = 0) {
  IpAddress a = {};
  a.family = IpFamilyV6;
  EXPECT_EQ(inet_pton(AF_INET6, text, a.address), 1) << text;
  a.scope = scope;
  return a;
}

IpAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  IpAddress r = {};
  r.family = IpFamilyV4;
  r.address[0] = a; r.address[1] = b; r.address[2] = c; r.address[3] = d;
  return r;
}

uint32_t Ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return a | (b << 8) | (c << 16) | (uint32_t(d) << 24);
}

TEST(AddressText, Ipv6Forms) {
  const struct {
    const char* address;
    uint32_t scope;
    const char* text;
  } cases[] = {
      {"2001:db8:0:0:1:0:0:1", 0, "[2001:db8::1:0:0:1]"},   // first of two equal runs
      {"2001:db8:0:1:1:1:1:1", 0, "[2001:db8::1:1:1:1:1]"}, // a single zero group too
      {"2001:db8:0:0:1:0:0:0", 0, "[2001:db8:0:0:1::]"},    // the longer run wins
      {"fe80::1", 3, "[fe80::1%3]"},
      {"::ffff:10.0.0.1", 3, "[::ffff:10.0.0.1]"},          // mapped: no scope
      {"::", 0, "[::]"},
      {"::1", 0, "[::1]"},
      {"::2", 0, "[::0.0.0.2]"},                            // compatible form from 2 on
      {"::1.2.3.4", 7, "[::1.2.3.4]"},
      {"1:2:3:4:5:6:7:8", 0, "[1:2:3:4:5:6:7:8]"},
      {"abcd:ef01::", 4294967295u, "[abcd:ef01::%4294967295]"},
  };
  // Both entry points must agree: the one taking raw bytes and scope, and the one choosing the
  // form by the family.
  for (const auto& c : cases) {
    IpAddress a = V6(c.address, c.scope);
    char out[64];
    EXPECT_STREQ(Ipv6ToText(out, sizeof out, a.address, c.scope), c.text) << c.address;
    EXPECT_STREQ(AddressToText(out, sizeof out, &a), c.text) << c.address;
  }
}

TEST(AddressText, Ipv4AndOtherFamilies) {
  char out[16] = "junk";
  IpAddress a = V4(192, 168, 1, 20);
  EXPECT_STREQ(AddressToText(out, sizeof out, &a), "192.168.1.20");
  EXPECT_STREQ(Ipv4ToText(out, sizeof out, Ipv4(192, 168, 1, 20)), "192.168.1.20");
  EXPECT_STREQ(Ipv4ToText(out, sizeof out, Ipv4(255, 255, 255, 255)), "255.255.255.255");
  IpAddress none = {};
  // Filled again so that the check of out below proves the empty text was written into the buffer
  // and not just returned.
  strcpy(out, "junk");
  EXPECT_STREQ(AddressToText(out, sizeof out, &none), "");
  EXPECT_STREQ(out, "");
  none.family = 3;
  EXPECT_STREQ(AddressToText(nullptr, 0, &none), "");
  EXPECT_STREQ(AddressToText(nullptr, 0, nullptr), "");
  // Missing address bytes give a NULL pointer here, unlike AddressToText, which gives an empty
  // text for a NULL address.
  EXPECT_EQ(Ipv6ToText(out, sizeof out, nullptr, 0), nullptr);
}

// A buffer of 8 keeps seven characters and the terminator. The cut is made without regard to the
// form, so the closing bracket of an IPv6 text is lost.
TEST(AddressText, CutAtTheBufferSize) {
  IpAddress a = V6("2001:db8::1");
  char out[8];
  EXPECT_STREQ(Ipv6ToText(out, sizeof out, a.address, 0), "[2001:d");
  char small[8];
  EXPECT_STREQ(Ipv4ToText(small, sizeof small, Ipv4(192, 168, 1, 20)), "192.168");
}

// Without a buffer each thread gets its own: texts of another thread do not overwrite it.
TEST(AddressText, NullBufferIsPerThread) {
  IpAddress here = V6("2001:db8::1");
  const char* mine = AddressToText(nullptr, 0, &here);
  // Both pointers are kept until after the join, so this also shows that the IPv4 and the general
  // function do not share one buffer within a thread.
  const char* mine4 = Ipv4ToText(nullptr, 0, Ipv4(10, 0, 0, 1));
  std::string theirs, theirs4;
  std::thread other([&] {
    IpAddress there = V6("fe80::2", 5);
    // Copied into a string inside the thread, because the thread's own buffer need not outlive it.
    theirs = AddressToText(nullptr, 0, &there);
    theirs4 = Ipv4ToText(nullptr, 0, Ipv4(8, 8, 8, 8));
  });
  other.join();
  EXPECT_STREQ(mine, "[2001:db8::1]");
  EXPECT_STREQ(mine4, "10.0.0.1");
  EXPECT_EQ(theirs, "[fe80::2%5]");
  EXPECT_EQ(theirs4, "8.8.8.8");
}

TEST(AddressRanges, NonPublicIpv4) {
  const struct {
    uint8_t a, b, c, d;
    int nonPublic;
  } cases[] = {
      {0, 1, 2, 3, 1},       {10, 0, 0, 1, 1},      {127, 0, 0, 1, 1},
      {172, 15, 255, 255, 0}, {172, 16, 0, 0, 1},   {172, 31, 255, 255, 1},
      {172, 32, 0, 1, 0},    {169, 254, 1, 1, 1},   {169, 253, 1, 1, 0},
      {192, 0, 2, 5, 1},     {192, 0, 3, 5, 0},     {192, 88, 99, 1, 1},
      {192, 88, 98, 1, 0},   {192, 168, 0, 1, 1},   {192, 169, 0, 1, 0},
      {198, 18, 0, 1, 1},    {198, 19, 0, 1, 1},    {198, 20, 0, 1, 0},
      {198, 17, 0, 1, 0},    {223, 255, 255, 255, 0}, {224, 0, 0, 1, 1},
      {239, 1, 1, 1, 1},     {240, 0, 0, 1, 1},     {255, 255, 255, 255, 1},
      {8, 8, 8, 8, 0},
  };
  for (const auto& c : cases) {
    // The numbers are cast to int in the message because a uint8_t would be printed as a
    // character.
    EXPECT_EQ(IsNonPublicIpv4(Ipv4(c.a, c.b, c.c, c.d)), c.nonPublic)
        << int(c.a) << "." << int(c.b) << "." << int(c.c) << "." << int(c.d);
    IpAddress a = V4(c.a, c.b, c.c, c.d);
    EXPECT_EQ(IsNonPublicAddress(&a), c.nonPublic);
  }
}

// fe80 to febf is one range, and fec0 lies just behind it. Of the neighbours fc00 and fd12 only
// the second counts, and multicast ff02 does not, although IPv4 multicast does.
TEST(AddressRanges, NonPublicIpv6AndOtherFamilies) {
  const struct {
    const char* address;
    int nonPublic;
  } cases[] = {{"fd12::1", 1},   {"fc00::1", 0}, {"fe80::1", 1}, {"febf::1", 1},
               {"fec0::1", 0},   {"::1", 1},     {"::", 0},      {"::2", 0},
               {"2001:db8::1", 0}, {"ff02::1", 0}, {"1::1", 0}};
  for (const auto& c : cases) {
    IpAddress a = V6(c.address);
    EXPECT_EQ(IsNonPublicIpv6(a.address), c.nonPublic) << c.address;
    EXPECT_EQ(IsNonPublicAddress(&a), c.nonPublic) << c.address;
  }
  // The bytes would be non-public as IPv4; with an unknown family the answer is 0, so the family
  // is looked at before the bytes.
  IpAddress other = V4(10, 0, 0, 1);
  other.family = 0;
  EXPECT_EQ(IsNonPublicAddress(&other), 0);
  EXPECT_EQ(IsNonPublicAddress(nullptr), 0);
}

TEST(AddressEqual, FamiliesBytesAndScope) {
  IpAddress v4 = V4(10, 0, 0, 1), v4Same = V4(10, 0, 0, 1), v4Other = V4(10, 0, 0, 2);
  v4Same.address[5] = 0x55;  // bytes beyond the fourth are not compared
  // The scope has a meaning for IPv6 alone; two IPv4 addresses with different scopes are still
  // equal.
  v4Same.scope = 9;
  IpAddress v6 = V6("fe80::1", 3), v6Same = V6("fe80::1", 3), v6Scope = V6("fe80::1", 4);
  IpAddress v6Other = V6("fe80::2", 3), none = {}, none2 = {};
  EXPECT_EQ(IpAddressEqual(&v4, &v4Same), 1);
  EXPECT_EQ(IpAddressEqual(&v4, &v4Other), 0);
  EXPECT_EQ(IpAddressEqual(&v6, &v6Same), 1);
  EXPECT_EQ(IpAddressEqual(&v6, &v6Scope), 0);
  EXPECT_EQ(IpAddressEqual(&v6, &v6Other), 0);
  EXPECT_EQ(IpAddressEqual(&v4, &v6), 0);
  // Two addresses of no known family are not equal even with identical bytes, and neither are two
  // NULL pointers.
  EXPECT_EQ(IpAddressEqual(&none, &none2), 0);
  EXPECT_EQ(IpAddressEqual(&v4, nullptr), 0);
  EXPECT_EQ(IpAddressEqual(nullptr, nullptr), 0);
}

// An escape needs two hexadecimal digits, otherwise its '%' stays as it is: in "%%41" the first
// '%' is kept and "%41" becomes 'A'. A decoded "%00" ends the text, so "a%00b" reads as "a".
TEST(UrlDecodeText, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a+b", "a b"},       {"%41", "A"},         {"%zz", "%zz"},
               {"x%4", "x%4"},       {"x%", "x%"},         {"%4g1", "%4g1"},
               {"%fc%FC", "\xFC\xFC"}, {"a%00b", "a"},     {"%2B+%25", "+ %"},
               {"%%41", "%A"},       {"", ""}};
  for (const auto& c : cases) {
    char text[32];
    // Decoding works in place and needs a writable copy; the text can only get shorter, so a
    // buffer that holds the input is enough.
    strcpy(text, c.in);
    UrlDecode(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

TEST(PathSeparators, SlashesBecomeBackslashes) {
  char text[] = "/fax.in/a/b.tif";
  char* end = PathToBackslashes(text);
  EXPECT_STREQ(text, "\\fax.in\\a\\b.tif");
  // The return value points at the terminator, so a caller can go on appending there.
  EXPECT_EQ(end, text + strlen(text));
}

TEST(HexText, EncodeAndDecode) {
  char out[8];
  const uint8_t bytes[] = {0x00, 0xFF, 0x5A};
  // The count leaves out the terminator, which is written all the same, also for zero bytes; out
  // therefore needs two characters per byte and one more.
  EXPECT_EQ(HexEncode(out, bytes, 2), 4u);
  EXPECT_STREQ(out, "00ff");
  EXPECT_EQ(HexEncode(out, bytes, 0), 0u);
  EXPECT_STREQ(out, "");

  const struct {
    const char* text;
    size_t outSize;
    std::string bytes;
  } cases[] = {
      {"1 2 a b", 8, "\x12\xAB"},
      {"12ab", 8, "\x12\xAB"},
      {"\t12 \tAB ", 8, "\x12\xAB"},
      {"abc", 8, "\xAB\xC0"},
      {"", 8, ""},
      {"12ab34", 2, "\x12\xAB"},   // stops when the destination is full
      {"123", 1, "\x12"},
      {"12x34", 8, "\x12"},        // stops at the first other character
      {"1x", 8, "\x10"},
  };
  // Blanks and tabs between digits are skipped, and an odd last digit becomes the high half of a
  // byte: "abc" gives AB C0 and "1x" gives 10.
  for (const auto& c : cases) {
    uint8_t decoded[8];
    // The filler shows whether the decoder writes behind outSize.
    memset(decoded, 0xEE, sizeof decoded);
    size_t n = HexDecode(decoded, c.outSize, c.text);
    // Built with the returned count, so a wrong count fails as well as wrong bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), n), c.bytes) << c.text;
    // With outSize 8 the array has no byte behind the destination to look at.
    if (c.outSize < sizeof decoded) {
      EXPECT_EQ(decoded[c.outSize], 0xEE) << c.text;
    }
  }
}

}  // namespace
