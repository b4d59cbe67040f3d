// A fax service for in-process tests of pirsak's run: each call is noted in a journal,
// each can be made to fail, and an accepted job "renders" by copying a prepared TIFF
// to the recipient path at once, or only as it is cancelled, or not at all.
#pragma once
#include <stdint.h>

#include <string>

// The id of every job the fake accepts.
constexpr uint32_t kFakeJobId = 4711;

struct FakeFaxService {
  bool connectFails = false;
  bool completeFails = false;
  uint32_t sendError = 0;      // nonzero: FaxServiceSendDocument fails with this last error
  std::string renderFrom;      // the file copied to the recipient path; empty: nothing appears
  int renderAge = 0;           // the copy's last-write time lies this many seconds back
  std::string renderOnAbort;   // the file copied there when the job is cancelled (it finished just then)
  std::string recipient;       // the recipient path of the last job
  std::string journal;         // one line per call
};

// The fake that the fax service calls of this test program use; reset per test.
FakeFaxService& FakeFax();
