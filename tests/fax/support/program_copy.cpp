// Test support: a copy of the running test program run with a test filter.
#include "tests/fax/support/program_copy.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "tests/fax/support/fax_test_support.h"

int RunTestsInProgramCopy(const std::string& path, const std::string& filter, std::string* out) {
  std::vector<uint8_t> self = ReadWholeFile("/proc/self/exe");
  if (self.empty() || !WriteWholeFile(path, self.data(), self.size()) || chmod(path.c_str(), 0700) != 0) return -1;
  setenv("ORVA_CHILD_TEST", "1", 1);
  int rc = RunTool({path, "--gtest_filter=" + filter}, out);
  unsetenv("ORVA_CHILD_TEST");
  return rc;
}

bool InProgramCopy() {
  const char* flag = getenv("ORVA_CHILD_TEST");
  return flag && flag[0] == '1';
}
