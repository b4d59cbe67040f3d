// A small host for the framework's table routines: a dialog context whose SQL slots run
// on the stand-in host's SQLite database, whose Play slot records the items (and can
// refuse some), and whose directory slots answer from an in-memory directory. One
// TestHost is current per process; the cursor-only slots reach it through that.
#pragma once
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialog/framework/dialog_context.h"
#include "standins/host/host_db.h"

struct TestHost {
  DialogContext ctx;
  HostDb* db = nullptr;
  std::vector<std::string> played;          // items handed to Play, in order
  std::set<std::string> refusedItems;       // items Play answers with 0
  // Directory objects: key (SID text or account name) -> attribute -> value.
  std::map<std::string, std::map<std::string, std::string>> directory;
  std::vector<std::string> directoryRequests;  // "who|attribute" per AdGetAttribute
  int adSearchCalls = 0;
  int adSearchLastCapacity = -1;
  int queries = 0;                            // DbQuery calls
};

// Opens an in-memory database with the twelve tables, runs the seed script (may be
// empty) and makes the host current. Fails the test when the seed does not run.
void TestHostOpen(TestHost* host, const char* seed);
// Checks that no cursor leaked or was closed twice, then closes the database.
void TestHostClose(TestHost* host);
// Runs a statement directly on the database (fixtures and read-back).
void TestHostRun(TestHost* host, const char* sql);
// The rows of a query, each as the named columns joined by '|' (NULL as "<null>").
std::vector<std::string> TestHostRows(TestHost* host, const char* sql,
                                      std::initializer_list<const char*> columns);

// Log lines written while fn runs.
template <typename Fn>
std::vector<std::string> CaptureLogLines(Fn fn);
std::vector<std::string> TestLogCaptureEnd();
void TestLogCaptureBegin();

template <typename Fn>
std::vector<std::string> CaptureLogLines(Fn fn) {
  TestLogCaptureBegin();
  fn();
  return TestLogCaptureEnd();
}
