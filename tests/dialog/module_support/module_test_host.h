// The stand-in host set up for one module test: a folder of its own (profile, log,
// spool folders, host output), the virtual clock when asked for, SQL on the host's
// database, the transcript of one dialog and the log lines written meanwhile.
#pragma once
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "standins/host/host.h"

// 2024-03-05 14:07:09 UTC, where the virtual clock starts; the tests run with TZ=UTC.
constexpr int64_t kModuleTestNow = 1709647629;

struct ModuleTestHost {
  std::string dir;          // the test's own folder, removed at the end
  Host* host = nullptr;
  std::string logPath;      // the text log of this program (and of modules it loads)
  size_t logMark = 0;       // bytes of the log before the lines ModuleTestLogLines gives
};

// Makes the folder with app/, tmp/, in/, out/ and record/ below it, points TZ,
// ORVA_COMMON_APPDATA and TMPDIR there, writes the profile text (every "%DIR%" in it
// replaced by the folder), switches the virtual clock on when asked and creates the
// host (module folder moduleDir). Fails the test when something cannot be made.
void ModuleTestOpen(ModuleTestHost* t, const std::string& profile, bool virtualClock,
                    const std::string& moduleDir = "");
// Destroys the host, goes back to the real clock and removes the folder.
void ModuleTestClose(ModuleTestHost* t);

// Runs SQL on the host's database; fails the test when it does not run.
void ModuleTestSql(ModuleTestHost* t, const std::string& sql);
// The rows of a query, each as the named columns joined by '|' (NULL as "<null>").
std::vector<std::string> ModuleTestRows(ModuleTestHost* t, const std::string& sql,
                                        std::initializer_list<const char*> columns);

// Runs the call (or request) and returns what the dialog did; fails the test when the
// module cannot be run.
HostDialogResult ModuleTestRun(ModuleTestHost* t, const HostCall& call);
// Marks the log, runs the call and gives in *pausedMs (when not NULL) how far the clock
// moved meanwhile; fails the test when the run had findings.
HostDialogResult ModuleTestRunClean(ModuleTestHost* t, const HostCall& call, uint64_t* pausedMs = nullptr);
// Adds script lines to a script; fails the test on a bad line.
void ModuleTestScript(HostScript* script, std::initializer_list<const char*> lines);

// The transcript lines of one dialog without the "[id] " mark; with a prefix, only
// the lines that begin with it.
std::vector<std::string> ModuleTestTranscript(ModuleTestHost* t, int dialogId, const std::string& prefix = "");

// Remembers where the log ends now.
void ModuleTestLogMark(ModuleTestHost* t);
// The log lines written since the mark, each without its "[dd.mm.yyyy hh:mm:ss] "
// stamp and "\r\n" end (a line without that form is kept whole and fails the test).
std::vector<std::string> ModuleTestLogLines(ModuleTestHost* t);
