// Test support: runs tests of this program inside a copy of it placed in a test
// folder, for behaviour that depends on the files beside the running program (the
// logo, the PDF converter library).
#pragma once
#include <string>

// Copies the running test program to path (mode 0700) and runs the tests matching
// filter in it with ORVA_CHILD_TEST=1 in its environment. Returns the exit status
// (0 when every selected test passed), -1 when the copy or the start failed; the
// child's standard output goes to *out when given.
int RunTestsInProgramCopy(const std::string& path, const std::string& filter, std::string* out = nullptr);
// 1 inside such a copy: the child tests run only then.
bool InProgramCopy();
