// IPv6 texts read back by glibc's inet_pton give the same 16 bytes, over addresses
// with every pattern of zero groups and fixed-seed random group values.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>

#include "dialog/framework/network_address.h"

// 256 patterns times 40 draws give 10240 addresses. Besides the round trip, each text must stand
// in square brackets, which are stripped before parsing.
TEST(AddressTextOracle, Ipv6TextsRoundTripThroughInetPton) {
  std::mt19937 random(20240501);
  int checked = 0;
  for (int pattern = 0; pattern < 256; ++pattern) {
    for (int draw = 0; draw < 40; ++draw) {
      uint8_t bytes[16];
      for (int g = 0; g < 8; ++g) {
        // Bit g of the pattern forces group g to zero, so 0 forces none and 255 gives "::".
        uint16_t value = (pattern >> g) & 1 ? 0 : static_cast<uint16_t>(random() % 0x10000);
        // Gives 1 to 16, one or two hexadecimal digits, and not zero, so the pattern of zero
        // groups is kept.
        if (draw % 4 == 0 && value) value = static_cast<uint16_t>(value % 16 + 1);  // short groups
        bytes[2 * g] = value >> 8;
        bytes[2 * g + 1] = value & 0xFF;
      }
      if (draw == 1) {  // the IPv4-mapped form
        memset(bytes, 0, 10);
        bytes[10] = bytes[11] = 0xFF;
      }
      uint32_t scope = draw % 3 == 0 ? random() % 100 : 0;
      char text[64];
      Ipv6ToText(text, sizeof text, bytes, scope);
      std::string inner(text);
      ASSERT_EQ(inner.front(), '[');
      ASSERT_EQ(inner.back(), ']');
      inner = inner.substr(1, inner.size() - 2);
      // inet_pton takes no scope, so it is checked and cut off here. A text without '%' passes
      // whatever the scope was, since the mapped and compatible forms leave it out.
      size_t percent = inner.find('%');
      if (percent != std::string::npos) {
        EXPECT_EQ(inner.substr(percent + 1), std::to_string(scope)) << text;
        inner.resize(percent);
      }
      uint8_t parsed[16];
      ASSERT_EQ(inet_pton(AF_INET6, inner.c_str(), parsed), 1) << text;
      EXPECT_EQ(memcmp(parsed, bytes, 16), 0) << text;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 256 * 40);
}
