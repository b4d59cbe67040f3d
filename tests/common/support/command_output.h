// Test support: the output lines of an outside program run through the shell (for
// oracles such as python3), and a check that it ended with exit code 0.
#pragma once
#include <string>
#include <vector>

// Each line the command writes to standard output, without its line end. A failure
// to start or a nonzero exit code fails the current test.
std::vector<std::string> CommandOutputLines(const std::string& command);
