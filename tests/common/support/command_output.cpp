// Runs an oracle command and collects what it prints.
#include "tests/common/support/command_output.h"

#include <gtest/gtest.h>
#include <stdio.h>

std::vector<std::string> CommandOutputLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (!pipe) return lines;
  // A line longer than 4095 bytes arrives in pieces, and each piece becomes an entry of its own.
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  // pclose waits for the command and returns its wait status, which is 0 only for exit code 0.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}
