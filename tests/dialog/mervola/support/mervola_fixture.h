// A stand-in host for the call-through dialog: a fresh database with every prompt the
// dialog speaks (each stored as its own label, so the transcript shows labels), the
// module linked into the test program or loaded from its file, a virtual clock, and
// readers for what one dialog played, wrote and logged. The outside-line prefix is "0"
// and the international prefix "00".
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "standins/host/host.h"

// What one dialog did.
struct MervolaRun {
  HostDialogResult result;
  std::vector<std::string> events;  // the dialog's slot calls in short form (see Short)
  std::vector<std::string> played;  // only the Play items, in order
  std::vector<std::string> log;     // text-log lines without their time stamps
  uint64_t elapsedMs = 0;           // virtual time the dialog took (its pauses)
};

class MervolaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new host that loads the real module file from folder instead of the linked
  // objects, on the real clock.
  void UseModuleFile(const std::string& folder);
  // Runs statements on the host's database.
  void Sql(const std::string& sql);
  // Sets a global config value.
  void Config(const char* label, const char* value);
  // A call (or, with callBack, the host's callback) from caller to called, with the
  // script lines of the far end ("key 5", "timeout", "connect fail 0x3491", ...).
  HostCall MakeCall(const std::string& caller, const std::string& called,
                    std::initializer_list<std::string> script, bool callBack = false);
  // Adds the keys of text followed by '#' to the call's script.
  static void AddKeys(HostCall* call, const std::string& text);
  MervolaRun Run(const HostCall& call);
  // Rows of a query, each as the named columns joined by '|'.
  std::vector<std::string> Rows(const std::string& sql, std::initializer_list<const char*> columns);
  // The result texts of table logfile, oldest row first, as "phone_local|result".
  std::vector<std::string> LogRows();

  // Every prompt (text = label) and the dialling prefixes, in the database and the cache.
  void Seed();

  std::string dir_;
  Host* host_ = nullptr;
};

// 1 when the list holds the text.
bool Contains(const std::vector<std::string>& list, const std::string& text);
// Position of the first occurrence of the run in list, or -1.
int FindRun(const std::vector<std::string>& list, const std::vector<std::string>& run);
