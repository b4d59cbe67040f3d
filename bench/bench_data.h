// Where the benches find their input: the ITU charts unpacked by the build
// ($ORVA_TEST_DATA/itu/itu<n>.pbm; without the variable, the build tree's copy), and
// reading a file whole to check an output.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

inline std::string BenchDataFolder() {
  const char* d = getenv("ORVA_TEST_DATA");
  return d && *d ? d : ORVA_TEST_DATA_DEFAULT;
}

// The bytes of the file at path; empty when it cannot be read.
inline std::string BenchReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  return bytes;
}
