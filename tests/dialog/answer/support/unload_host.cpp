// The unload tests' host: seeded from the demo's voicemail scenario, the notification
// pointed at the test's server, and the call's transcript ending in the unload.
#include "tests/dialog/answer/support/unload_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "standins/host/host_db.h"
#include "tests/dialog/answer/support/answer_host.h"

// Runs a call on a host that takes its modules from a folder and checks that the transcript closes
// with the module's unload. AnswerUnloadOpen comes first, because the other two work on the host
// it opens; AnswerNotifyTo is optional and belongs before the run. Seeds run in the scenario's
// order, and the first failure ends the seeding.
void AnswerUnloadOpen(ModuleTestHost* t, const std::string& moduleDir, const std::string& demoDir,
                      HostScenario* scenario) {
  ModuleTestOpen(t, kAnswerTestProfile, false, moduleDir);
  HostSetUnloadModules(t->host, true);
  std::string error;
  ASSERT_EQ(HostScenarioLoad(demoDir + "/voicemail.scenario", scenario, &error), 1) << error;
  for (const std::string& seed : scenario->seeds) {
    ASSERT_EQ(HostDbRunFile(HostDatabase(t->host), seed.c_str(), &error), 1) << error;
  }
}

void AnswerNotifyTo(ModuleTestHost* t, int port) {
  ModuleTestSql(t, "INSERT INTO [config] ([desc], [label], [value]) VALUES ('', 'notifyEnable', 'yes'), "
                   "('', 'notifyServer', '127.0.0.1'), ('', 'notifyPort', '" +
                       std::to_string(port) + "')");
}

void AnswerRunToUnload(ModuleTestHost* t, const HostCall& call, const std::string& moduleDir,
                       HostDialogResult* result) {
  *result = ModuleTestRun(t, call);
  // The streamed message is evaluated only on failure, so findings[0] is not read from an empty
  // list.
  EXPECT_TRUE(result->findings.empty()) << result->findings[0];
  std::vector<std::string> lines = ModuleTestTranscript(t, result->dialogId);
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "unload " + moduleDir + "/answer.zrd");
}
