// Test support: a profile of its own for each test, in the common application-data
// folder of a fresh temporary folder, and the cipher settings of the test installation.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "temp_folder.h"

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The profile's path, and its text.
  std::string ProfilePath() const { return tmp_.Sub("app/orva.zrp"); }
  void WriteProfile(const std::string& text) const;
  std::string ProfileText() const;
  // Puts the test installation's cipher key into effect (1) or none at all (0).
  void UseCipher(int on, uint8_t keyByte = 0x11);

  TempFolder tmp_;
  std::unique_ptr<EnvSetting> appData_;
  std::unique_ptr<EnvSetting> keyFile_;
};
