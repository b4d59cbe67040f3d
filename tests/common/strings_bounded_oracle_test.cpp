// The bounded copies against libbsd's strlcpy and strlcat: random texts and sizes,
// with canary bytes on both sides of the destination to catch any write past it.
#include <bsd/string.h>
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "common/strings.h"

namespace {

constexpr size_t kCanary = 8;
constexpr char kCanaryByte = '\x5A';

// A destination of size bytes with canaries around it, its start filled from seed.
struct Guarded {
  std::vector<char> bytes;
  explicit Guarded(size_t size) : bytes(size + 2 * kCanary, kCanaryByte) {}
  char* data() { return bytes.data() + kCanary; }
};

std::string RandomText(std::mt19937& rng, size_t maxLength) {
  std::string s(rng() % (maxLength + 1), 'x');
  for (char& c : s) c = static_cast<char>(1 + rng() % 255);
  return s;
}

TEST(BoundedCopyOracle, StrLCopyMatchesStrlcpy) {
  std::mt19937 rng(1031);
  for (int round = 0; round < 20000; ++round) {
    std::string src = RandomText(rng, 40);
    size_t size = rng() % 48;
    Guarded ours(size), theirs(size);
    size_t a = StrLCopy(ours.data(), src.c_str(), size);
    size_t b = strlcpy(theirs.data(), src.c_str(), size);
    ASSERT_EQ(a, b) << "size " << size << " src length " << src.size();
    ASSERT_EQ(ours.bytes, theirs.bytes) << "size " << size << " src length " << src.size();
  }
}

TEST(BoundedCopyOracle, StrLCatMatchesStrlcat) {
  std::mt19937 rng(2029);
  for (int round = 0; round < 20000; ++round) {
    size_t size = rng() % 48;
    Guarded ours(size), theirs(size);
    // Prefill with a text that may or may not be terminated within size bytes.
    for (size_t i = 0; i < size; ++i) ours.data()[i] = static_cast<char>(1 + rng() % 255);
    if (size && rng() % 4) ours.data()[rng() % size] = 0;
    theirs.bytes = ours.bytes;
    std::string src = RandomText(rng, 40);
    size_t a = StrLCat(ours.data(), src.c_str(), size);
    size_t b = strlcat(theirs.data(), src.c_str(), size);
    ASSERT_EQ(a, b) << "size " << size;
    ASSERT_EQ(ours.bytes, theirs.bytes) << "size " << size;
  }
}

// The wide forms on Latin-1 texts must behave as strlcpy/strlcat on the same bytes.
TEST(BoundedCopyOracle, WideFormsMatchTheNarrowOracle) {
  std::mt19937 rng(4099);
  for (int round = 0; round < 5000; ++round) {
    std::string head = RandomText(rng, 20), src = RandomText(rng, 30);
    size_t size = 1 + rng() % 40;
    std::vector<char> narrow(size + kCanary, kCanaryByte);
    std::vector<char16_t> wide(size + kCanary, u'\x5A');
    size_t b = strlcpy(narrow.data(), head.c_str(), size);
    std::u16string wideHead(head.begin(), head.end()), wideSrc(src.begin(), src.end());
    for (char16_t& c : wideHead) c = static_cast<unsigned char>(c);
    for (char16_t& c : wideSrc) c = static_cast<unsigned char>(c);
    ASSERT_EQ(StrLCopyWide(wide.data(), wideHead.c_str(), size), b);
    b = strlcat(narrow.data(), src.c_str(), size);
    ASSERT_EQ(StrLCatWide(wide.data(), wideSrc.c_str(), size), b);
    for (size_t i = 0; i < narrow.size(); ++i)
      ASSERT_EQ(wide[i], static_cast<unsigned char>(narrow[i])) << "at " << i << " size " << size;
  }
}

}  // namespace
