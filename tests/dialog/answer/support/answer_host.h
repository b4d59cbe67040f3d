// The voice mailbox linked into the test program and run through the module tests' host
// on a virtual clock: seeds with every prompt (each prompt's text is its label, so the
// transcript reads as labels), calls with a script of the caller's keys and recordings,
// the items the dialog produced, log lines and database rows.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "standins/host/host.h"
#include "tests/dialog/module_support/module_test_host.h"

// 2024-03-05 14:07:09 UTC, a Tuesday; the tests run with TZ=UTC.
constexpr int64_t kAnswerTestNow = kModuleTestNow;
constexpr int64_t kAnswerTestMidnight = 1709596800;

// The profile of the tests: the folder behind "/record/".
constexpr const char* kAnswerTestProfile = "[tts]\npcm_record=%DIR%/record/\n";

// Seeds the host's database with every prompt of the dialog (text = label) and switches
// the MP3 copies off.
void AnswerSeedPrompts(ModuleTestHost* t);
// The dialog's slot calls as AnswerCallOutcome.events lists them.
std::vector<std::string> AnswerEvents(ModuleTestHost* t, int dialogId);

// What one call did.
struct AnswerCallOutcome {
  HostDialogResult result;
  // The dialog's slot calls in order: a played item as its text (" (refused)" appended
  // when Play answered 0), "GetKey <ms> '<key>'" or "GetKey <ms> 0", "ClearKeys",
  // "WaitPlayed", "HangUp", "RecordStart <virtual path>", "RecordStop".
  std::vector<std::string> events;
  std::vector<std::string> log;  // log lines without their time stamps
};

// One call of the test: the caller's script lines ("keys 12#", "timeout", "record tone
// 3", ...) and the call's numbers.
struct AnswerCall {
  std::vector<std::string> script;
  std::string called = "200";
  std::string caller = "030123456";
  std::string redirecting = "";
};

class AnswerHostTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs statements on the host's database; fails the test when they do not run.
  void Sql(const std::string& sql);
  // A config row.
  void Setting(const char* label, const char* value);
  // A contact row (used) with the internal number.
  void Contact(const char* userid, const char* contactid, const char* phoneInt, const char* lastName);
  // A mailbox row.
  void Mailbox(const char* number, const char* pin, const char* greeting = "", bool pinAlways = false,
               bool denyMsg = false);
  // An unplayed message of the mailbox that came in at time t, recorded as record.
  void Message(const char* mailbox, int64_t t, const char* record);
  // Rows of a query, each as the named columns joined by '|' (NULL as "<null>").
  std::vector<std::string> Rows(const std::string& sql, std::initializer_list<const char*> columns) {
    return ModuleTestRows(&t, sql, columns);
  }
  // The path of a file in the folder behind "/record/".
  std::string RecordFile(const std::string& name) const { return t.dir + "/record/" + name; }

  AnswerCallOutcome Run(const AnswerCall& call);
  AnswerCallOutcome Run(std::vector<std::string> script, std::string called = "200",
                        std::string caller = "030123456", std::string redirecting = "") {
    return Run(AnswerCall{std::move(script), std::move(called), std::move(caller), std::move(redirecting)});
  }

  ModuleTestHost t;
  Host* host = nullptr;  // t.host
};

// 1 when wanted occurs in events as consecutive items.
bool HasRun(const std::vector<std::string>& events, const std::vector<const char*>& wanted);
// How often item occurs.
size_t CountOf(const std::vector<std::string>& events, const std::string& item);
// Index of the first occurrence of item from `from` on; events.size() when missing.
size_t IndexOf(const std::vector<std::string>& events, const std::string& item, size_t from = 0);
// The events joined by newlines, for failure messages.
std::string Joined(const std::vector<std::string>& events);
