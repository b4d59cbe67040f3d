// UTF-8 decoding against glibc's iconv: random valid UTF-8 decoded by iconv to
// UTF-32, code points above 255 mapped to a space, must equal our in-place decode;
// and Latin-1 to UTF-8 must equal iconv's ISO-8859-1 to UTF-8 for every byte.
#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

#include "common/strings.h"

namespace {

std::string Iconv(const char* from, const char* to, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(in.size() * 4 + 8, '\0');
  char* inPtr = const_cast<char*>(in.data());
  char* outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  EXPECT_EQ(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), 0u);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// A random code point, weighted towards the ranges that matter: ASCII, Latin-1,
// the two-byte rest, three-byte and four-byte forms. No surrogates, no NUL.
uint32_t RandomCodePoint(std::mt19937& rng) {
  switch (rng() % 5) {
    case 0: return 1 + rng() % 0x7F;
    case 1: return 0x80 + rng() % 0x80;
    case 2: return 0x100 + rng() % 0x700;
    case 3: {
      uint32_t c = 0x800 + rng() % 0xF800;
      return (c >= 0xD800 && c < 0xE000) ? c - 0x800 : c;
    }
    default: return 0x10000 + rng() % 0x100000;
  }
}

TEST(Utf8Oracle, DecodingMatchesIconv) {
  std::mt19937 rng(65001);
  for (int round = 0; round < 3000; ++round) {
    std::u32string codes(rng() % 24, U' ');
    for (char32_t& c : codes) c = RandomCodePoint(rng);
    std::string utf32(reinterpret_cast<const char*>(codes.data()), codes.size() * 4);
    std::string utf8 = Iconv("UTF-32LE", "UTF-8", utf32);

    std::string decoded = Iconv("UTF-8", "UTF-32LE", utf8);
    std::string expect;
    for (size_t i = 0; i < decoded.size(); i += 4) {
      uint32_t c = static_cast<unsigned char>(decoded[i]) | static_cast<unsigned char>(decoded[i + 1]) << 8 |
                   static_cast<unsigned char>(decoded[i + 2]) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(decoded[i + 3])) << 24;
      expect += c > 0xFF ? ' ' : static_cast<char>(c);
    }

    std::string ours = utf8;
    StrUtf8ToLatin1(ours.data());
    ours.resize(strlen(ours.c_str()));
    ASSERT_EQ(ours, expect) << "round " << round;
  }
}

TEST(Utf8Oracle, EncodingMatchesIconvForEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string ours(2 * all.size() + 1, '#');
  StrLatin1ToUtf8(ours.data(), all.c_str());
  ours.resize(strlen(ours.c_str()));
  EXPECT_EQ(ours, Iconv("ISO-8859-1", "UTF-8", all));
}

}  // namespace
