// Puts the test process into the Central European zone (Europe/Berlin), so that the
// local fields of fixed instants are known. Include once per test program.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

class BerlinZone : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
};

inline ::testing::Environment* const kBerlinZone =
    ::testing::AddGlobalTestEnvironment(new BerlinZone);
