// The cipher against OpenSSL's Blowfish: block function and key schedule with the
// published tables, and the stream mode rebuilt on OpenSSL's block function.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "common/cipher.h"

namespace {

// Checks the cipher at three levels: the Blowfish block function and key schedule, the byte-wise
// stream mode of CipherBuffer, and the reading of the key file that supplies its settings. The
// fixture loads the test key file found through ORVA_TEST_FIXTURES and installs it for the whole
// process, so each fixture test must leave nothing installed behind it. The key file test stands
// outside the fixture because it needs to start without installed settings and to steer loading
// through ORVA_KEYFILE.
std::string KeyFile() { return std::string(getenv("ORVA_TEST_FIXTURES")) + "/cipher/test.key"; }

class Cipher : public ::testing::Test {
 protected:
  // Kept beside the installed settings so that a test can feed the same values to the reference or
  // install a changed copy.
  CipherSettings settings;
  void SetUp() override {
    // The mode matters because a key file readable by the group is refused, as the key file test
    // below shows.
    chmod(KeyFile().c_str(), 0600);  // a checkout may not keep the mode
    ASSERT_EQ(CipherReadKeyFile(KeyFile().c_str(), &settings), 1);
    CipherSetSettings(&settings);
  }
  // Drops whatever is installed, including the altered settings one test leaves in place, so the
  // next test does not inherit them.
  void TearDown() override { CipherSetSettings(nullptr); }
};

// The stream mode, written again on OpenSSL's block function.
std::vector<uint8_t> ReferenceStream(const CipherSettings& s, const std::vector<uint8_t>& in, bool decipher) {
  BF_KEY key;
  // OpenSSL starts from its own S-boxes and s.sbox3 is not used here, so the reference agrees only
  // while the key file holds the standard fourth table.
  BF_set_key(&key, sizeof s.key, s.key);
  BF_LONG reg[2] = {s.startLeft, s.startRight};
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // The register is enciphered in place, and its lowest byte is the key stream for one data
    // byte. With the halves at 11223344 and 55667788 afterwards, input 61 gives 61 ^ 88 = E9.
    BF_encrypt(reg, &key);
    out[i] = in[i] ^ static_cast<uint8_t>(reg[1]);
    // The plaintext byte is fed back in both directions; when deciphering, that is the byte just
    // produced.
    uint8_t p = decipher ? out[i] : in[i];
    // The enciphered register moves up by one byte and takes p in at the bottom: 11223344 55667788
    // with p = 61 becomes 22334455 66778861. The left half must go first, as it needs the top byte
    // of the old right half.
    reg[0] = (reg[0] << 8 | reg[1] >> 24) & 0xFFFFFFFF;
    reg[1] = (reg[1] << 8 | p) & 0xFFFFFFFF;
  }
  return out;
}

}  // namespace

TEST_F(Cipher, BlockFunctionMatchesOpenSsl) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 1 to 56 bytes, so the key schedule also has to repeat keys that do not fill
    // whole 32-bit words.
    std::vector<uint8_t> key(1 + rng() % 56);
    for (auto& b : key) b = static_cast<uint8_t>(rng());
    BF_KEY ref;
    BF_set_key(&ref, static_cast<int>(key.size()), key.data());
    BlowfishState ours;
    BlowfishInit(&ours, key.data(), key.size());
    ASSERT_EQ(0, memcmp(ours.P, ref.P, sizeof ours.P)) << "key length " << key.size();
    ASSERT_EQ(0, memcmp(ours.S, ref.S, sizeof ours.S));
    BF_LONG block[2] = {static_cast<BF_LONG>(rng()), static_cast<BF_LONG>(rng())};
    // Copied before BF_encrypt overwrites the block with its result.
    uint32_t l = block[0], r = block[1];
    BF_encrypt(block, &ref);
    BlowfishEncryptBlock(&ours, &l, &r);
    ASSERT_EQ(l, block[0]);
    ASSERT_EQ(r, block[1]);
  }
}

TEST_F(Cipher, PublishedVector) {
  // Eric Young's test vector: key 0000000000000000, plaintext 0000000000000000.
  uint8_t key[8] = {};
  BlowfishState s;
  BlowfishInit(&s, key, sizeof key);
  uint32_t l = 0, r = 0;
  BlowfishEncryptBlock(&s, &l, &r);
  EXPECT_EQ(l, 0x4EF99745u);
  EXPECT_EQ(r, 0x6198DD78u);
}

TEST_F(Cipher, StreamModeMatchesTheReferenceAndRoundTrips) {
  std::mt19937 rng(3);
  // The lengths lie on both sides of the 8-byte block; the mode works byte by byte, so no length
  // needs padding.
  for (size_t len : {0, 1, 7, 8, 9, 32, 68, 500}) {
    std::vector<uint8_t> plain(len);
    for (auto& b : plain) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> data = plain;
    CipherBuffer(settings.key, sizeof settings.key, data.data(), data.size(), 0);
    EXPECT_EQ(data, ReferenceStream(settings, plain, false)) << len;
    // Two empty buffers are equal, so length 0 is left out of this check.
    if (len) {
      EXPECT_NE(data, plain);
    }
    // Deciphering works in a separate call because each call begins again from the start register
    // and carries nothing over.
    CipherBuffer(settings.key, sizeof settings.key, data.data(), data.size(), 1);
    EXPECT_EQ(data, plain) << len;
  }
}

TEST_F(Cipher, SharedPrefixSharedCiphertextAndErrorsSpread) {
  std::vector<uint8_t> a(32, 'a'), b = a;
  b[10] = 'b';
  CipherBuffer(settings.key, 16, a.data(), a.size(), 0);
  CipherBuffer(settings.key, 16, b.data(), b.size(), 0);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 10, b.begin()));
  // Both messages meet the same key stream byte here, so the ciphertexts differ by exactly 'a' ^
  // 'b' = 3. The differing plaintext enters the register only afterwards and changes the stream
  // from byte 11 on.
  EXPECT_NE(a[10], b[10]);
  int differing = 0;
  for (size_t i = 11; i < a.size(); ++i) differing += a[i] != b[i];
  // Of the 21 bytes left a few may agree by chance, about one in 256, so the test does not ask for
  // all of them to differ.
  EXPECT_GT(differing, 15);

  std::vector<uint8_t> damaged = a;
  damaged[5] ^= 1;
  CipherBuffer(settings.key, 16, damaged.data(), damaged.size(), 1);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(damaged[i], 'a');
  // The flipped ciphertext bit comes straight through to the same plaintext bit. That wrong byte
  // is then fed back, so the bytes after it are not expected to be 'a'.
  EXPECT_EQ(damaged[5], 'a' ^ 1);
}

TEST_F(Cipher, FourthSboxAndStartRegisterAreTheInstallations) {
  std::vector<uint8_t> plain(16, 'x'), one = plain, two = plain, three = plain;
  CipherBuffer(settings.key, 16, one.data(), one.size(), 0);
  CipherSettings other = settings;
  other.sbox3[17] ^= 1;
  CipherSetSettings(&other);
  CipherBuffer(settings.key, 16, two.data(), two.size(), 0);
  // Starts again from the unchanged settings, so the third result differs through the start
  // register alone.
  other = settings;
  other.startRight ^= 0x100;
  CipherSetSettings(&other);
  CipherBuffer(settings.key, 16, three.data(), three.size(), 0);
  EXPECT_NE(one, two);
  EXPECT_NE(one, three);
}

TEST(CipherKeyFile, RefusedUnlessPrivateAndComplete) {
  char tmpl[] = "/tmp/orva-key-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string good = std::string(getenv("ORVA_TEST_FIXTURES")) + "/cipher/test.key";
  chmod(good.c_str(), 0600);
  CipherSettings s;
  struct Row {
    const char* name;
    // Lacks its last argument: the loop appends the quoted target path, which serves cp as
    // destination and the other commands as the file behind '>'.
    std::string command;
    int mode;
    int want;
  } rows[] = {
      {"copy", "cp '" + good + "' ", 0600, 1},
      {"group-readable", "cp '" + good + "' ", 0640, 0},
      {"no sbox", "grep -v sbox3 '" + good + "' > ", 0600, 0},
      {"short key", "sed 's/^key=.*/key=0011/' '" + good + "' > ", 0600, 0},
      {"unknown line", "(cat '" + good + "'; echo colour=blue) > ", 0600, 0},
  };
  for (const Row& r : rows) {
    std::string path = dir + "/k";
    unlink(path.c_str());
    ASSERT_EQ(system((r.command + "'" + path + "'").c_str()), 0);
    // Set after the command, since the mode of a newly created file depends on the umask.
    chmod(path.c_str(), r.mode);
    EXPECT_EQ(CipherReadKeyFile(path.c_str(), &s), r.want) << r.name;
  }
  EXPECT_EQ(CipherReadKeyFile((dir + "/missing").c_str(), &s), 0);
  // The link's target would be accepted by its own name, so the refusal is due to the link.
  ASSERT_EQ(symlink(good.c_str(), (dir + "/link").c_str()), 0);
  EXPECT_EQ(CipherReadKeyFile((dir + "/link").c_str(), &s), 0);

  // Without a key file the secret routines refuse and data stays as it was.
  setenv("ORVA_KEYFILE", (dir + "/missing").c_str(), 1);
  CipherSetSettings(nullptr);
  EXPECT_EQ(CipherSettingsReady(), 0);
  EXPECT_EQ(CipherSecretKey(), nullptr);
  uint8_t data[4] = {1, 2, 3, 4};
  uint8_t key[16] = {};
  CipherBuffer(key, 16, data, 4, 0);
  EXPECT_EQ(data[0], 1);
  setenv("ORVA_KEYFILE", good.c_str(), 1);
  // Succeeds without another CipherSetSettings call, so the earlier failure to load is not
  // remembered.
  EXPECT_EQ(CipherSettingsReady(), 1);
  ASSERT_NE(CipherSecretKey(), nullptr);
  EXPECT_EQ(CipherSecretKey()[15], 0xFF);
  unsetenv("ORVA_KEYFILE");
  CipherSetSettings(nullptr);
  // Removes the link itself and not the fixture key file it points to.
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}
