// Runs the built garrowin with exactly the given request variables; a run that takes
// half a minute is killed (and says so).
#pragma once
#include <string>
#include <vector>

#include "tests/tools/support/program_runner.h"

inline std::string GarrowinPath() { return ORVA_GARROWIN_PATH; }

inline ProgramResult RunGarrowin(const std::vector<std::string>& env, const std::string& body = "") {
  return RunProgram(GarrowinPath(), {}, env, body, 30000);
}
