// Secrets in the product key: the 68-byte enciphered layout, round trips, a typed-in
// plain text, refusal under another key or without a key, and texts that do not fit.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "common/cipher.h"
#include "common/registry.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/registry_store.h"
#include "tests/common/support/temp_folder.h"

namespace {

class RegistrySecret : public ::testing::Test {
 protected:
  // The folder must come first: members are built in this order and destroyed in reverse, so the
  // settings below can take their paths from it and are gone before it is.
  TempFolder temp;
  EnvSetting machine{"ORVA_COMMON_APPDATA", temp.Sub("machine").c_str()};
  EnvSetting user{"XDG_DATA_HOME", temp.Sub("user").c_str()};
  EnvSetting keyFile{"ORVA_KEYFILE", temp.Sub("test.key").c_str()};

  void SetUp() override {
    // The key is copied so that its mode can be set to 0600 without touching the fixture file.
    WriteFileBytes(temp.Sub("test.key"),
                   ReadFileBytes(std::string(getenv("ORVA_TEST_FIXTURES")) + "/cipher/test.key"));
    ASSERT_EQ(chmod(temp.Sub("test.key").c_str(), 0600), 0);
    // Null drops the settings in force, so that the next use reads the key file named by
    // ORVA_KEYFILE.
    CipherSetSettings(nullptr);
    ASSERT_EQ(CipherSettingsReady(), 1);
  }
  void TearDown() override {
    // Takes back the foreign key and the fixed random seed that single tests set, so that neither
    // reaches the next test.
    CipherSetSettings(nullptr);
    PlatformSetRandomSeed(0);
  }
};

std::string StoredSecret(RegRoot root, uint32_t* type) {
  uint8_t buf[128];
  uint32_t size = sizeof buf;
  if (!PlatformRegGetValue(root, REG_PRODUCT_KEY, "pw", type, buf, &size)) return "<missing>";
  return std::string(reinterpret_cast<char*>(buf), size);
}

std::string Get(const char* valuePath, size_t size = 80) {
  char buf[80];
  // The filler makes an untouched buffer visible: a refusal must leave an empty text, so "0:" is
  // expected and not "0:###". The size passed may be at most 80.
  memset(buf, '#', sizeof buf);
  int ok = RegGetSecret(valuePath, buf, size);
  return (ok ? "1:" : "0:") + std::string(buf);
}

TEST_F(RegistrySecret, StoredAsSixtyEightEncipheredBytesWithTwinCheckValues) {
  ASSERT_EQ(RegSetSecret(0, "pw", "s3cret"), 1);
  uint32_t type = 0;
  std::string stored = StoredSecret(RegRootLocalMachine, &type);
  ASSERT_EQ(stored.size(), 68u);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  uint8_t plain[68];
  memcpy(plain, stored.data(), 68);
  CipherBuffer(CipherSecretKey(), 16, plain, 68, 1);
  // The first four bytes are a two-byte check value written twice. The text and its terminator
  // follow from byte 4, here in bytes 4 to 10, and filler takes up the rest of the 68.
  EXPECT_EQ(plain[0], plain[2]);
  EXPECT_EQ(plain[1], plain[3]);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain + 4), 7), std::string("s3cret\0", 7));
  EXPECT_EQ(Get("pw"), "1:s3cret");

  ASSERT_EQ(RegSetSecret(0, "pw", "s3cret"), 1);
  EXPECT_NE(StoredSecret(RegRootLocalMachine, &type), stored) << "each write draws new check value and filler";
  EXPECT_EQ(Get("pw"), "1:s3cret");
}

TEST_F(RegistrySecret, ReadBackCases) {
  // The text area is 68 - 4 = 64 bytes, so 63 characters and the terminator just fit.
  std::string max(63, 'm');
  std::string over = max + "x";
  struct Case {
    const char* name;
    const char* text;
    int setResult;
    uint32_t setError;
    std::string read;
  } cases[] = {
      {"plain", "pass word", 1, kErrorSuccess, "1:pass word"},
      {"empty", "", 1, kErrorSuccess, "1:"},
      {"latin1", "M\xE4rz", 1, kErrorSuccess, "1:M\xE4rz"},
      {"63 characters", max.c_str(), 1, kErrorSuccess, "1:" + max},
      {"64 characters refused", over.c_str(), 0, kErrorInsufficientBuffer, "1:" + max},  // the old one stays
  };
  // All rows write the same value, so their order matters: the refused last row must still read
  // back the 63 characters stored by the row before it.
  for (const Case& c : cases) {
    EXPECT_EQ(RegSetSecret(1, "pw", c.text), c.setResult) << c.name;
    // The error is checked before Get, which sets an error of its own.
    EXPECT_EQ(PlatformGetLastError(), c.setError) << c.name;
    EXPECT_EQ(Get("pw"), c.read) << c.name;
  }
  // 63 characters need 64 bytes with the terminator, so a size of 63 is one too small.
  EXPECT_EQ(Get("pw", 63), "0:") << "a secret longer than the buffer is refused, not cut";
  EXPECT_EQ(PlatformGetLastError(), kErrorMoreData);
  ASSERT_EQ(RegSetSecret(1, "pw", nullptr), 1);
  EXPECT_EQ(Get("pw"), "0:");
}

TEST_F(RegistrySecret, TypedInPlainTextIsReturnedUnchanged) {
  // A value of string type is taken as typed in and returned without deciphering. The number
  // stored next is of neither accepted type.
  ASSERT_EQ(RegSetString(1, "pw", "typed by hand"), 1);
  EXPECT_EQ(Get("pw"), "1:typed by hand");
  ASSERT_EQ(RegSetInt(1, "pw", 5), 1);
  EXPECT_EQ(Get("pw"), "0:") << "another type";
}

TEST_F(RegistrySecret, AnotherKeyIsRefusedNotDecipheredIntoGarbage) {
  // A wrong key is noticed by the two check bytes failing to match their copies. Random bytes
  // would match by chance about once in 65536 times, so the seed is fixed.
  PlatformSetRandomSeed(12345);  // fixed check values and filler: the outcome never varies
  ASSERT_EQ(RegSetSecret(1, "pw", "s3cret"), 1);
  CipherSettings other;
  memset(&other, 0, sizeof other);
  for (int i = 0; i < 16; ++i) other.key[i] = static_cast<uint8_t>(0xA5 ^ i);
  other.startLeft = 1;
  other.startRight = 2;
  for (int i = 0; i < 256; ++i) other.sbox3[i] = kBlowfishInitialS[0][i] ^ 0x5A5A5A5Au;
  CipherSetSettings(&other);
  EXPECT_EQ(Get("pw"), "0:");
  EXPECT_EQ(PlatformGetLastError(), kErrorAccessDenied);
}

TEST_F(RegistrySecret, WithoutAKeyNothingIsStoredOrRead) {
  // Stored while the key is still there, so the failed read at the end can only come from the
  // missing key.
  ASSERT_EQ(RegSetSecret(1, "pw", "before"), 1);
  EnvSetting missing("ORVA_KEYFILE", temp.Sub("missing.key").c_str());
  CipherSetSettings(nullptr);
  ASSERT_EQ(CipherSettingsReady(), 0);
  EXPECT_EQ(RegSetSecret(1, "other", "x"), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorNotSupported);
  uint32_t type = 0;
  uint8_t buf[8];
  uint32_t size = sizeof buf;
  // The store is asked directly, because RegGetSecret would fail without a key whether or not
  // something had been written.
  EXPECT_EQ(PlatformRegGetValue(RegRootCurrentUser, REG_PRODUCT_KEY, "other", &type, buf, &size), 0);
  EXPECT_EQ(Get("pw"), "0:");
  EXPECT_EQ(PlatformGetLastError(), kErrorNotSupported);
}

}  // namespace
