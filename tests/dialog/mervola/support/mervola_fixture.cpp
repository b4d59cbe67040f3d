// The call-through tests' host: see mervola_fixture.h.
#include "tests/dialog/mervola/support/mervola_fixture.h"

#include <stdlib.h>

#include <algorithm>

#include "dialog/framework/module_frame.h"
#include "dialog/framework/number_permission.h"
#include "platform/clock.h"
#include "standins/host/host_db.h"

namespace {

// Every prompt label the dialog may speak.
const char* const kPrompts[] = {
    "p_hello_callthrough", "p_hello_callback", "p_system_down",      "p_system_denied",
    "p_pin_wrong",         "p_bye",            "p_canthelpyou",      "p_enter_phone",
    "p_enter_pin",         "p_redial",         "p_callback_off",     "p_callback_on",
    "p_nr_cleared",        "p_no_digits_entered", "p_choice_denied", "p_choice_forbidden",
    "p_next_no_callback",  "p_next_callback",  "p_phonenr_forbidden", "p_connecting",
    "p_callfailed",        "p_other_phonenr",  "p_noanswer",         "p_busy",
    "p_nophone",           "p_numberwrong",    "p_nofreeline",
};

// 17.12.2026 10:00:00 UTC: a whole second, so that rows written after the dialog's
// pauses have keys of their own.
constexpr int64_t kStartWall = 1797501600;

// One folder for the whole program: the log and app data of the library go there.
class ProgramFolder : public ::testing::Environment {
 public:
  // Runs before the first test, so the library finds these variables set when it first looks for
  // its folders. TMPDIR is changed as well: the host folders that MervolaTest::SetUp creates then
  // lie inside this one, and TearDown removes anything left over. mkdtemp writes the final name
  // into pattern itself.
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orva-mervola-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setenv("ORVA_COMMON_APPDATA", (dir_ + "/common").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("ORVA_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0); }

 private:
  std::string dir_;
};

// Registered during static initialisation, because googletest needs its environments before
// RUN_ALL_TESTS. It also takes ownership of the object, so nothing here may delete it.
const auto* const kProgramFolder = ::testing::AddGlobalTestEnvironment(new ProgramFolder);

// The transcript line of a slot call in short form: Play items bare, keys as "key 5"
// or "no key", dial and connect outcomes as "ok"/"failed"; other lines as they are.
std::string Short(const std::string& line) {
  // Returns the text between two marks, looking for the closing one only behind the opening one.
  // Both marks must be in the line.
  auto between = [&](const std::string& open, const std::string& close) {
    size_t a = line.find(open);
    size_t b = line.find(close, a + open.size());
    return line.substr(a + open.size(), b - a - open.size());
  };
  // The longer closing mark lets a played text contain a quote of its own.
  if (line.rfind("Play '", 0) == 0) return between("'", "' -> ");
  if (line.rfind("GetKey ", 0) == 0) {
    size_t q = line.find("-> '");
    // A key stands in quotes behind the arrow, and a line without that quote is a wait that
    // brought no key. From "-> '5'" the one character after the four of the mark is taken, which
    // gives "key 5".
    return q == std::string::npos ? "no key" : "key " + line.substr(q + 4, 1);
  }
  if (line.rfind("Dial ", 0) == 0) {
    return "Dial " + between("'", "'") + (line.find("-> answered") != std::string::npos ? " ok" : " failed");
  }
  if (line.rfind("Connect ", 0) == 0) {
    // Behind the quoted number comes one word that is skipped, then the timeout. A connected call
    // to 0401 with timeout 20 becomes "Connect 0401 20 ok".
    std::string rest = line.substr(line.find("' ") + 2);
    std::string timeout = rest.substr(rest.find(' ') + 1);
    timeout = timeout.substr(0, timeout.find(' '));
    return "Connect " + between("'", "'") + " " + timeout +
           (line.find("-> connected") != std::string::npos ? " ok" : " failed");
  }
  return line;
}

}  // namespace

// Builds a new host in a new folder for every test, so no rows or transcript lines carry over.
// Seed needs the host, and the virtual clock starts last, so that each dialog begins at the same
// fixed time.
void MervolaTest::SetUp() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/host-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  HostConfig config;
  config.outputDir = dir_ + "/out";
  config.moduleDir = dir_ + "/modules";
  std::string error;
  host_ = HostCreate(config, &error);
  ASSERT_NE(host_, nullptr) << error;
  // Registered under the same file name that MakeCall puts into each call; the host finds the
  // linked functions by it.
  HostAddLinkedModule(host_, "mervola.zrd", GetInfo, StartRequest, Start);
  Seed();
  PlatformUseVirtualClock(kStartWall, 1000);
}

// Storing each label as its own text is what lets tests compare played items with labels. A new
// host has an empty database, so this has to run again whenever host_ is replaced.
void MervolaTest::Seed() {
  for (const char* label : kPrompts) {
    Sql(std::string("INSERT INTO prompts VALUES ('") + label + "', '" + label + "')");
  }
  // An installation whose outside line is 0 and whose international prefix is 00; the
  // cached prefixes are set too, for StartRequest before any Start of this program.
  Config(NumberPrefixLabel, "0");
  Config(NumberCcPrefixLabel, "00");
  NumberPrefixStore(NumberPrefixOutsideLine, "0");
  NumberPrefixStore(NumberPrefixInternational, "00");
}

// The host goes before its folder is deleted. The clock is shared by the whole program and has to
// be set back for the tests that follow.
void MervolaTest::TearDown() {
  HostDestroy(host_);
  PlatformUseRealClock();
  EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
}

// Call this before Sql or Config: rows written earlier belong to the old host and are gone. The
// new output folder still lies under dir_, so TearDown removes it too. With the real clock,
// elapsedMs is real time.
void MervolaTest::UseModuleFile(const std::string& folder) {
  HostDestroy(host_);
  HostConfig config;
  config.outputDir = dir_ + "/out-file";
  config.moduleDir = folder;
  std::string error;
  host_ = HostCreate(config, &error);
  ASSERT_NE(host_, nullptr) << error;
  Seed();
  PlatformUseRealClock();
}

// ASSERT_EQ leaves only this function. After a failed statement the test is marked as failed but
// runs on.
void MervolaTest::Sql(const std::string& sql) {
  std::string error;
  ASSERT_EQ(HostDbRunScript(HostDatabase(host_), sql.c_str(), &error), 1) << error;
}

void MervolaTest::Config(const char* label, const char* value) {
  // The value is placed between quotes as it is, so it must not contain a single quote.
  Sql(std::string("INSERT INTO config VALUES ('', '") + label + "', '" + value + "')");
}

HostCall MervolaTest::MakeCall(const std::string& caller, const std::string& called,
                               std::initializer_list<std::string> script, bool callBack) {
  HostCall call;
  call.module = "mervola.zrd";
  call.callerNumber = caller;
  call.calledNumber = called;
  call.callBack = callBack;
  // Outcomes are used in the order given here, so "connect fail 0x3491", "connect ok" means the
  // first connect fails and the second succeeds.
  for (const std::string& line : script) {
    std::string error;
    EXPECT_EQ(HostScriptAddLine(&call.script, line, dir_, &error), 1) << error;
  }
  return call;
}

// Calls add up in order, one per entry: "0401" appends 0, 4, 0, 1 and '#'. An empty text appends
// '#' alone, since a "keys" line would have nothing to add.
void MervolaTest::AddKeys(HostCall* call, const std::string& text) {
  std::string error;
  if (!text.empty()) {
    EXPECT_EQ(HostScriptAddLine(&call->script, "keys " + text, "", &error), 1) << error;
  }
  call->script.keys.push_back(ScriptKey{ScriptKey::Key, '#'});
}

MervolaRun MervolaTest::Run(const HostCall& call) {
  MervolaRun run;
  // The transcript grows over all dialogs of a host, so a second Run in the same test must start
  // reading behind the lines of the first.
  size_t before = HostTranscript(host_).size();
  uint64_t startMs = PlatformTickMs();
  // The text log is echoed to stderr, so capturing has to begin before the dialog and end before
  // the lines are split below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(HostRunDialog(host_, call, &run.result), 1);
  std::string captured = testing::internal::GetCapturedStderr();
  run.elapsedMs = PlatformTickMs() - startMs;
  // The streamed findings[0] is evaluated only when the check fails, that is, when there is at
  // least one entry.
  EXPECT_TRUE(run.result.findings.empty()) << run.result.findings[0];

  std::vector<std::string> transcript = HostTranscript(host_);
  std::string prefix = "[" + std::to_string(run.result.dialogId) + "] ";
  for (size_t i = before; i < transcript.size(); ++i) {
    if (transcript[i].rfind(prefix, 0) != 0) continue;
    std::string line = Short(transcript[i].substr(prefix.size()));
    run.events.push_back(line);
    // Tested on the raw line, because Short has already removed the "Play '" that marks a played
    // item.
    if (transcript[i].compare(prefix.size(), 6, "Play '") == 0) run.played.push_back(line);
  }
  size_t start = 0;
  // Splits the capture into lines, including a last one without a line break. Stderr text without
  // the time stamp is dropped: the stamp has '[' at 0, 19 characters, ']' at 20 and a space, so
  // the message starts at 22.
  while (start < captured.size()) {
    size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    std::string line = captured.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The log echoes "[dd.mm.yyyy hh:mm:ss] " and the message.
    if (line.size() >= 22 && line[0] == '[' && line[20] == ']') run.log.push_back(line.substr(22));
  }
  return run;
}

std::vector<std::string> MervolaTest::Rows(const std::string& sql, std::initializer_list<const char*> columns) {
  HostDb* db = HostDatabase(host_);
  std::vector<std::string> rows;
  int32_t cursor = HostDbQuery(db, 0, sql.c_str());
  EXPECT_NE(cursor, -1) << sql;
  // EXPECT_NE does not return, so this keeps the fetch loop away from an invalid cursor.
  if (cursor == -1) return rows;
  while (HostDbFetch(db, cursor)) {
    std::string row;
    for (const char* column : columns) {
      // Testing the column as well as the row keeps the separator after an empty first value: '',
      // '1', 'yes' gives "|1|yes" and not "1|yes".
      if (!row.empty() || column != *columns.begin()) row += "|";
      const char* text = HostDbGetText(db, cursor, column);
      // A database NULL must not look like an empty string in the comparison.
      row += text ? text : "<null>";
    }
    rows.push_back(row);
  }
  HostDbCloseCursor(db, cursor);
  return rows;
}

std::vector<std::string> MervolaTest::LogRows() {
  // sortid descending: the oldest row first.
  return Rows("SELECT * FROM logfile ORDER BY sortid DESC", {"phone_local", "result"});
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The items must be adjacent and in order: {"b", "c"} in {"a", "b", "c"} gives 1, while {"a", "c"}
// gives -1. An empty run matches at 0.
int FindRun(const std::vector<std::string>& list, const std::vector<std::string>& run) {
  if (run.size() > list.size()) return -1;
  for (size_t i = 0; i + run.size() <= list.size(); ++i) {
    if (std::equal(run.begin(), run.end(), list.begin() + static_cast<long>(i))) return static_cast<int>(i);
  }
  return -1;
}
