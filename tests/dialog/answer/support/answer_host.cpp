// The test host of the voice mailbox tests: the module tests' host with the module linked
// in, a virtual clock and a database seeded with every prompt the dialog speaks.
#include "tests/dialog/answer/support/answer_host.h"

#include "dialog/framework/module_frame.h"
#include "platform/clock.h"

namespace {

// Runs scripted calls against the mailbox dialog and reduces what it did to short strings that
// tests compare. SetUp has to come first, since it opens the host, links the dialog in and seeds
// the prompts; the row helpers then write through Sql into that host's database. Run plays one
// call and passes its transcript through AnswerEvents and Event. HasRun, CountOf, IndexOf and
// Joined work on the resulting list alone and need no host.
const char* const kPromptLabels[] = {
    "p_hello_morning", "p_hello", "p_hello_evening", "p_hello_neutral", "p_canthelpyou", "p_bye",
    "p_thankyou", "p_today", "p_yesterday", "p_den", "p_attime", "p_clock", "p_ab_thisismailboxof",
    "p_ab_thisismailboxofnr", "p_ab_noonehere", "p_ab_leaveyourmsg", "p_ab_msgbeep", "p_ab_iamthemailbox",
    "p_ab_enter_pin", "p_ab_enter_pin_more", "p_ab_pin_not_found", "p_ab_setredirect", "p_ab_nomsg",
    "p_ab_youhaveonemsg", "p_ab_nowplaying1msg", "p_ab_youhave", "p_ab_more_than", "p_ab_newmsg",
    "p_ab_nowplayingmsg", "p_ab_nextmsg", "p_ab_received", "p_ab_msg_again", "p_ab_msg_save",
    "p_ab_msg_next", "p_ab_msg_saved", "p_ab_press0", "p_ab_press1", "p_ab_press2", "p_ab_press3",
    "p_ab_returntomain", "p_ab_invalidchoice", "p_ab_mainmenu", "p_ab_hearorchangepin",
    "p_ab_hearorchangegreeting", "p_ab_recordgreeting", "p_ab_relogin", "p_ab_hangupifyouwant",
    "p_ab_yournewpinis", "p_ab_yourpinis", "p_ab_changepin", "p_ab_hearpinagain", "p_ab_changegreeting",
    "p_ab_heargreeting", "p_ab_recordgreeting2", "p_ab_saygreeting", "p_ab_greetingwasrecorded",
    "p_ab_playgreeting",
};

// Yields an empty string for a transcript line that is no listed slot call, which AnswerEvents
// then drops.
std::string Event(const std::string& line) {
  // Takes the text from the first quote at or after from up to the last "' -> ", so an apostrophe
  // inside the text survives. If either end is missing, the line falls through to the empty
  // result.
  auto quoted = [&](size_t from, std::string* text, std::string* rest) {
    size_t open = line.find('\'', from);
    size_t close = line.rfind("' -> ");
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    *text = line.substr(open + 1, close - open - 1);
    *rest = line.substr(close + 5);
    return true;
  };
  std::string text, rest;
  // Any answer other than exactly 1 counts as refused: "Play 'p_bye' -> 1" becomes "p_bye", and
  // with 0 it becomes "p_bye (refused)".
  if (line.rfind("Play ", 0) == 0 && quoted(5, &text, &rest)) return rest == "1" ? text : text + " (refused)";
  if (line.rfind("GetKey ", 0) == 0) {
    size_t arrow = line.find(" -> ");
    // Only the arrow is removed: "GetKey 0 -> '5'" becomes "GetKey 0 '5'". The 7 and 4 are the
    // lengths of "GetKey " and " -> ".
    return "GetKey " + line.substr(7, arrow - 7) + " " + line.substr(arrow + 4);
  }
  if (line.rfind("RecordStart ", 0) == 0) return line.substr(0, line.find(" -> "));
  if (line.rfind("RecordStop", 0) == 0) return "RecordStop";
  if (line == "ClearKeys" || line == "WaitPlayed" || line == "HangUp") return line;
  return "";
}

}  // namespace

void AnswerSeedPrompts(ModuleTestHost* t) {
  std::string sql = "INSERT INTO [config] VALUES ('', 'boolNoMP3', 'yes');\n";
  for (const char* label : kPromptLabels) {
    // Labels are pasted in unescaped, so an entry of kPromptLabels must not contain an apostrophe.
    sql += std::string("INSERT INTO [prompts] VALUES ('") + label + "', '" + label + "');\n";
  }
  ModuleTestSql(t, sql);
}

std::vector<std::string> AnswerEvents(ModuleTestHost* t, int dialogId) {
  std::vector<std::string> events;
  for (const std::string& line : ModuleTestTranscript(t, dialogId)) {
    std::string event = Event(line);
    // Dropped lines leave no gap, so events become neighbours even when other transcript lines
    // stood between them; HasRun's consecutive match relies on this.
    if (!event.empty()) events.push_back(event);
  }
  return events;
}

void AnswerHostTest::SetUp() {
  ModuleTestOpen(&t, kAnswerTestProfile, true);
  host = t.host;
  // A fatal assertion returns from SetUp, so the calls below never get a null host.
  ASSERT_NE(host, nullptr);
  HostAddLinkedModule(host, "answer.zrd", GetInfo, StartRequest, Start);
  AnswerSeedPrompts(&t);
}

void AnswerHostTest::TearDown() {
  ModuleTestClose(&t);
  // The seed is set without naming a host, so one chosen by a test would otherwise outlast its
  // fixture.
  PlatformSetRandomSeed(0);
}

void AnswerHostTest::Sql(const std::string& sql) { ModuleTestSql(&t, sql); }

void AnswerHostTest::Setting(const char* label, const char* value) {
  Sql(std::string("INSERT INTO [config] VALUES ('', '") + label + "', '" + value + "')");
}

void AnswerHostTest::Contact(const char* userid, const char* contactid, const char* phoneInt,
                             const char* lastName) {
  Sql(std::string("INSERT INTO [contact] ([userid], [contactid], [lastname1], [phone_int], [email], [used]) "
                  "VALUES ('") +
      userid + "', '" + contactid + "', '" + lastName + "', '" + phoneInt + "', '" + contactid +
      "@example.org', 'yes')");
}

void AnswerHostTest::Mailbox(const char* number, const char* pin, const char* greeting, bool pinAlways,
                             bool denyMsg) {
  // No columns are named, so the values must follow the table's column order; a false flag is
  // stored as an empty string.
  Sql(std::string("INSERT INTO [answer] VALUES ('") + number + "', '" + pin + "', '', '" + greeting + "', '" +
      (pinAlways ? "yes" : "") + "', '" + (denyMsg ? "yes" : "") + "')");
}

void AnswerHostTest::Message(const char* mailbox, int64_t t, const char* record) {
  char sortid[16];
  // Complementing the time makes newer messages sort first as text: 1709596800 is 65e66080 and
  // gives 9a199f7f, one second later gives 9a199f7e. The fixed eight digits keep text order equal
  // to numeric order.
  snprintf(sortid, sizeof sortid, "%08x", ~static_cast<uint32_t>(t));
  // The date text is the same for every row, so only sortid carries the time passed in.
  Sql(std::string("INSERT INTO [logfile] VALUES ('u1', '") + sortid + "', '01.03.2024 10:00:00', '0301', '" +
      mailbox + "', '', '', 'Anrufbeantworter', '" + record + "', '', 'mp3')");
}

AnswerCallOutcome AnswerHostTest::Run(const AnswerCall& call) {
  HostCall hostCall;
  hostCall.module = "answer.zrd";
  hostCall.lineName = "ISDN1-01";
  hostCall.calledNumber = call.called;
  hostCall.callerNumber = call.caller;
  hostCall.redirectingNumber = call.redirecting;
  for (const std::string& line : call.script) {
    std::string error;
    // Not fatal, because googletest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(HostScriptAddLine(&hostCall.script, line, "", &error), 1) << error;
  }
  AnswerCallOutcome outcome;
  // Must precede the run, as a test may make several calls and the outcome's log is meant for one.
  ModuleTestLogMark(&t);
  outcome.result = ModuleTestRun(&t, hostCall);
  outcome.log = ModuleTestLogLines(&t);
  for (const std::string& finding : outcome.result.findings) ADD_FAILURE() << "host finding: " << finding;
  outcome.events = AnswerEvents(&t, outcome.result.dialogId);
  return outcome;
}

bool HasRun(const std::vector<std::string>& events, const std::vector<const char*>& wanted) {
  std::vector<std::string> run(wanted.begin(), wanted.end());
  if (run.empty()) return true;
  // Adding instead of subtracting avoids unsigned wrap-around when the run is longer than the
  // list: 3 wanted and 2 events give 3 <= 2, so nothing is compared.
  for (size_t i = 0; i + run.size() <= events.size(); ++i) {
    bool match = true;
    for (size_t j = 0; j < run.size() && match; ++j) match = events[i + j] == run[j];
    if (match) return true;
  }
  return false;
}

size_t CountOf(const std::vector<std::string>& events, const std::string& item) {
  size_t count = 0;
  // Whole items are compared, so "m1.pcm" does not count "m1.pcm (refused)".
  for (const std::string& event : events) count += event == item;
  return count;
}

size_t IndexOf(const std::vector<std::string>& events, const std::string& item, size_t from) {
  for (size_t i = from; i < events.size(); ++i) {
    if (events[i] == item) return i;
  }
  // Also the result when from is already past the end, so callers check against size() before
  // indexing.
  return events.size();
}

std::string Joined(const std::vector<std::string>& events) {
  std::string text;
  for (const std::string& event : events) text += event + "\n";
  return text;
}
