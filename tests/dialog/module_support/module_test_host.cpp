// The module tests' host: folder, environment, clock, database and log reading.
#include "tests/dialog/module_support/module_test_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <sstream>

#include "common/log.h"
#include "common/profile.h"
#include "platform/clock.h"
#include "standins/host/host_db.h"

namespace {

// Owner of the test's own cursors in the host's bookkeeping (no dialog has it).
constexpr int kTestOwner = 0;

// A file that cannot be opened gives an empty string instead of an error, so a log that does not
// exist yet counts as 0 bytes. Binary mode keeps the length equal to the byte offset, which
// logMark depends on.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// The order matters: environment and profile file are in place before the profile and log are
// reset, and all of that before the host is created. A failed ASSERT leaves just this function;
// the calling test goes on, with t->host still NULL if the host was not reached.
void ModuleTestOpen(ModuleTestHost* t, const std::string& profile, bool virtualClock, const std::string& moduleDir) {
  setenv("TZ", "UTC", 1);
  tzset();
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/orva_module_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  t->dir = pattern;
  for (const char* sub : {"/app", "/tmp", "/in", "/out", "/record"}) mkdir((t->dir + sub).c_str(), 0755);
  setenv("ORVA_COMMON_APPDATA", (t->dir + "/app").c_str(), 1);
  setenv("TMPDIR", (t->dir + "/tmp").c_str(), 1);
  std::string text = profile;
  // Each search starts again at the front; it ends because the folder name put in cannot itself
  // contain "%DIR%".
  for (size_t at; (at = text.find("%DIR%")) != std::string::npos;) text.replace(at, 5, t->dir);
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before the resets below.
  std::ofstream(t->dir + "/app/orva.zrp") << text;
  ProfileResetForTest();
  LogResetForTest();
  char log[260];
  ASSERT_EQ(LogFilePath(log, sizeof log, nullptr), 1);
  t->logPath = log;
  t->logMark = ReadAll(t->logPath).size();
  if (virtualClock) PlatformUseVirtualClock(kModuleTestNow, 0);
  HostConfig config;
  config.outputDir = t->dir + "/out";
  config.recordDir = t->dir + "/record";
  config.moduleDir = moduleDir;
  std::string error;
  t->host = HostCreate(config, &error);
  ASSERT_NE(t->host, nullptr) << error;
}

void ModuleTestClose(ModuleTestHost* t) {
  HostDestroy(t->host);
  t->host = nullptr;
  PlatformUseRealClock();
  ProfileResetForTest();
  unsetenv("TMPDIR");
  // dir stays empty when mkdtemp failed; then there is nothing to remove and no rm command is
  // built.
  if (!t->dir.empty()) {
    EXPECT_EQ(system(("rm -rf '" + t->dir + "'").c_str()), 0);
  }
}

void ModuleTestSql(ModuleTestHost* t, const std::string& sql) {
  std::string error;
  ASSERT_EQ(HostDbRunScript(HostDatabase(t->host), sql.c_str(), &error), 1) << error;
}

std::vector<std::string> ModuleTestRows(ModuleTestHost* t, const std::string& sql,
                                        std::initializer_list<const char*> columns) {
  HostDb* db = HostDatabase(t->host);
  std::vector<std::string> rows;
  int32_t cursor = HostDbQuery(db, kTestOwner, sql.c_str());
  EXPECT_GE(cursor, 0) << sql;
  // A query that does not run has already failed the test above; the caller gets no rows rather
  // than a fetch on a bad cursor.
  if (cursor < 0) return rows;
  while (HostDbFetch(db, cursor)) {
    std::string row;
    for (const char* column : columns) {
      // The second condition covers empty leading values: with "" and "x" the row is still empty
      // at the second column, yet the result must be "|x". It compares pointers, which tells the
      // first column from the others as long as the first is not passed twice as the same literal.
      if (!row.empty() || column != *columns.begin()) row += "|";
      const char* value = HostDbGetText(db, cursor, column);
      row += value ? value : "<null>";
    }
    rows.push_back(row);
  }
  // The cursor is closed before the owner check, so what the check still reports is not this
  // query's own open cursor.
  HostDbCloseCursor(db, cursor);
  for (const std::string& finding : HostDbCheckOwner(db, kTestOwner)) ADD_FAILURE() << finding;
  return rows;
}

// EXPECT and not ASSERT, because ASSERT cannot return from a function with a result; the caller
// gets the result even after a failed run.
HostDialogResult ModuleTestRun(ModuleTestHost* t, const HostCall& call) {
  HostDialogResult result;
  EXPECT_EQ(HostRunDialog(t->host, call, &result), 1)
      << (result.findings.empty() ? std::string() : result.findings[0]);
  return result;
}

// The mark comes first, so ModuleTestLogLines afterwards gives the lines of this run alone.
HostDialogResult ModuleTestRunClean(ModuleTestHost* t, const HostCall& call, uint64_t* pausedMs) {
  ModuleTestLogMark(t);
  uint64_t before = PlatformTickMs();
  HostDialogResult result = ModuleTestRun(t, call);
  if (pausedMs) *pausedMs = PlatformTickMs() - before;
  for (const std::string& finding : result.findings) ADD_FAILURE() << finding;
  return result;
}

void ModuleTestScript(HostScript* script, std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    std::string error;
    EXPECT_EQ(HostScriptAddLine(script, line, "", &error), 1) << line << ": " << error;
  }
}

std::vector<std::string> ModuleTestTranscript(ModuleTestHost* t, int dialogId, const std::string& prefix) {
  // The closing bracket belongs to the mark, so dialog 1 does not pick up the lines of dialog 12.
  std::string mark = "[" + std::to_string(dialogId) + "] ";
  std::vector<std::string> lines;
  for (const std::string& line : HostTranscript(t->host)) {
    if (line.compare(0, mark.size(), mark) != 0) continue;
    std::string text = line.substr(mark.size());
    if (text.compare(0, prefix.size(), prefix) == 0) lines.push_back(text);
  }
  return lines;
}

void ModuleTestLogMark(ModuleTestHost* t) { t->logMark = ReadAll(t->logPath).size(); }

std::vector<std::string> ModuleTestLogLines(ModuleTestHost* t) {
  std::string text = ReadAll(t->logPath);
  std::vector<std::string> lines;
  // A log that is now shorter than the mark gives no lines instead of an offset beyond the text.
  size_t at = t->logMark < text.size() ? t->logMark : text.size();
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    // '[' at 0, the 19 characters of date and time at 1 to 19, ']' at 20 and a space at 21: the
    // message starts at 22 and may be empty.
    bool stamped = line.size() >= 22 && line[0] == '[' && line[20] == ']' && line[21] == ' ';
    EXPECT_TRUE(stamped && end != std::string::npos) << "log line of another form: " << line;
    lines.push_back(stamped ? line.substr(22) : line);
  }
  return lines;
}
