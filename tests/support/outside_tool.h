// Tests that need something from outside the project (an oracle program such as sox,
// Ghostscript or python3, a scheduler only root may start) ask for it here: where it is
// missing the test is skipped on a developer's machine, and fails under CI=true, where
// scripts/install-deps.sh has installed every tool a test uses.
//
// A program whose tests all passed but some were skipped this way ends its output with
// one line per skip, "orva-skipped: <program>: <Suite.Test>: <reason>"; ctest marks such
// a program "Skipped" (its SKIP_REGULAR_EXPRESSION, cmake/OrvaHelpers.cmake, matches
// them only at the end) and `make test` lists the lines. A program with a failure
// prints none: it stays failed.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// 1 when an executable of that name is on PATH.
bool OutsideToolFound(const std::string& name);
// The names of the list that are not on PATH, joined by ", "; "" when all are found.
std::string OutsideToolsMissing(std::initializer_list<const char*> names);
// 1 when a missing outside tool fails the test: the environment has CI=true (or 1).
bool OutsideToolsRequired();
// For checks inside a test that also does other work: 1 when the tool is found; 0
// when not, and then under CI=true the test has failed (the work goes on), otherwise
// the check left out is noted as a skip of the program.
bool OutsideToolUsable(const std::string& name);
// Notes that the current test is skipped (or a check of it left out) for what is
// missing; the program's closing lines name it. Used by ORVA_NEED.
void OutsideToolNoteSkip(const std::string& what);

// Ends the test when what it needs is missing: a skip, or a failure under CI=true.
// `available` is the test; `what` says what is missing.
#define ORVA_NEED(available, what)                                                          \
  do {                                                                                      \
    if (!(available)) {                                                                     \
      if (OutsideToolsRequired()) FAIL() << (what) << " (CI=true: nothing may be missing)"; \
      OutsideToolNoteSkip(what);                                                            \
      GTEST_SKIP() << (what);                                                               \
    }                                                                                       \
  } while (0)

// The same for one program on PATH.
#define ORVA_NEED_TOOL(name) ORVA_NEED(OutsideToolFound(name), std::string(name) + " is not installed")

// The same for several programs on PATH: ORVA_NEED_TOOLS("gs", "tiffinfo").
#define ORVA_NEED_TOOLS(...)                                                       \
  do {                                                                             \
    const std::string orvaMissingTools_ = OutsideToolsMissing({__VA_ARGS__});      \
    ORVA_NEED(orvaMissingTools_.empty(), "not installed: " + orvaMissingTools_);   \
  } while (0)
