// Runs the built garrowin with exactly the given request variables.
#pragma once
#include <string>
#include <vector>

#include "tests/tools/support/program_runner.h"

inline std::string GarrowinPath() { return ORVA_GARROWIN_PATH; }

inline ProgramResult RunGarrowin(const std::vector<std::string>& env, const std::string& body = "") {
  return RunProgram(GarrowinPath(), {}, env, body);
}
