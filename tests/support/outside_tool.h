// Tests that need something from outside the project (an oracle program such as sox or
// Ghostscript, a scheduler only root may start) ask for it here: where it is missing the
// test is skipped on a developer's machine, and fails under CI=true, where
// scripts/install-deps.sh has installed every tool a test uses.
#pragma once
#include <gtest/gtest.h>

#include <string>

// 1 when an executable of that name is on PATH.
bool OutsideToolFound(const std::string& name);
// 1 when a missing outside tool fails the test: the environment has CI=true (or 1).
bool OutsideToolsRequired();
// For checks inside a test that also does other work: 1 when the tool is found; 0
// when not, and then under CI=true the test has failed (the work goes on).
bool OutsideToolUsable(const std::string& name);

// Ends the test when what it needs is missing: a skip, or a failure under CI=true.
// `available` is the test; `what` says what is missing.
#define ORVA_NEED(available, what)                                                          \
  do {                                                                                      \
    if (!(available)) {                                                                     \
      if (OutsideToolsRequired()) FAIL() << (what) << " (CI=true: nothing may be missing)"; \
      GTEST_SKIP() << (what);                                                               \
    }                                                                                       \
  } while (0)

// The same for one program on PATH.
#define ORVA_NEED_TOOL(name) ORVA_NEED(OutsideToolFound(name), std::string(name) + " is not installed")
