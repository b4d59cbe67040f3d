// Where the benches find their input: the ITU charts unpacked by the build
// ($ORVA_TEST_DATA/itu/itu<n>.pbm; without the variable, the build tree's copy).
#pragma once

#include <stdlib.h>

#include <string>

inline std::string BenchDataFolder() {
  const char* d = getenv("ORVA_TEST_DATA");
  return d && *d ? d : ORVA_TEST_DATA_DEFAULT;
}
