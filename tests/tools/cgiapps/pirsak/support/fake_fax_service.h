// A fax service for in-process tests of pirsak's run: each call is noted in a journal,
// each can be made to fail, and an accepted job "renders" by copying a prepared TIFF
// to the recipient path at once (or not at all).
#pragma once
#include <stdint.h>

#include <string>

struct FakeFaxService {
  bool connectFails = false;
  bool completeFails = false;
  uint32_t sendError = 0;      // nonzero: FaxServiceSendDocument fails with this last error
  std::string renderFrom;      // the file copied to the recipient path; empty: nothing appears
  std::string journal;         // one line per call
};

// The fake that the fax service calls of this test program use; reset per test.
FakeFaxService& FakeFax();
