// A fresh profile per test.
#include "profile_fixture.h"

#include <sys/stat.h>

#include "common/cipher.h"
#include "common/profile.h"

// Gives each test its own profile: the environment variables point into its temporary folder
// before the profile and cipher state is reset. TearDown resets that state again while the
// variables still hold, as members are destroyed only afterwards.
void ProfileTest::SetUp() {
  appData_ = std::make_unique<EnvSetting>("ORVA_COMMON_APPDATA", tmp_.Sub("app").c_str());
  keyFile_ = std::make_unique<EnvSetting>("ORVA_KEYFILE", tmp_.Sub("no.key").c_str());
  mkdir(tmp_.Sub("app").c_str(), 0755);
  ProfileResetForTest();
  CipherSetSettings(nullptr);
}

void ProfileTest::TearDown() {
  ProfileResetForTest();
  CipherSetSettings(nullptr);
}

void ProfileTest::WriteProfile(const std::string& text) const { WriteFileBytes(ProfilePath(), text); }

std::string ProfileTest::ProfileText() const { return ReadFileBytes(ProfilePath()); }

void ProfileTest::UseCipher(int on, uint8_t keyByte) {
  if (!on) {
    CipherSetSettings(nullptr);
    return;
  }
  CipherSettings settings;
  // Key bytes count up from keyByte, so the default gives 0x11 to 0x20.
  for (int i = 0; i < 16; ++i) settings.key[i] = static_cast<uint8_t>(keyByte + i);
  settings.startLeft = 0x01234567u;
  settings.startRight = 0x89ABCDEFu;
  // The product wraps modulo 2^32; the odd multiplier keeps all 256 entries different.
  for (int i = 0; i < 256; ++i) settings.sbox3[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
  CipherSetSettings(&settings);
}
