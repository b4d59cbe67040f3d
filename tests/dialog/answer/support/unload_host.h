// The real answer.zrd run by a host that unloads each module when its dialog ends: the
// host seeded from the demo's voicemail scenario, the job notification pointed at a
// loopback server, and the call run to the module's unload.
#pragma once
#include <string>

#include "standins/host/host.h"
#include "standins/host/host_scenario.h"
#include "tests/dialog/module_support/module_test_host.h"

// Opens the host on the modules of moduleDir, unloading each module when its dialog
// ends, and seeds its database from the demo's voicemail scenario (kept in *scenario).
// Fails the test when the scenario does not load or a seed does not run.
void AnswerUnloadOpen(ModuleTestHost* t, const std::string& moduleDir, const std::string& demoDir,
                      HostScenario* scenario);
// Switches the job notification on, to 127.0.0.1 at port.
void AnswerNotifyTo(ModuleTestHost* t, int port);
// Runs the call into *result: it must end without findings, and the last line of its
// transcript must be the unload of moduleDir's answer.zrd.
void AnswerRunToUnload(ModuleTestHost* t, const HostCall& call, const std::string& moduleDir,
                       HostDialogResult* result);
