// The test host of the voice mailbox tests: the stand-in host with the module linked in,
// a virtual clock and a database seeded with every prompt the dialog speaks.
#include "tests/dialog/answer/support/answer_host.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>

#include "common/profile.h"
#include "dialog/framework/module_frame.h"
#include "platform/clock.h"

namespace {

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

std::string Event(const std::string& line) {
  auto quoted = [&](size_t from, std::string* text, std::string* rest) {
    size_t open = line.find('\'', from);
    size_t close = line.rfind("' -> ");
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    *text = line.substr(open + 1, close - open - 1);
    *rest = line.substr(close + 5);
    return true;
  };
  std::string text, rest;
  if (line.rfind("Play ", 0) == 0 && quoted(5, &text, &rest)) return rest == "1" ? text : text + " (refused)";
  if (line.rfind("GetKey ", 0) == 0) {
    size_t arrow = line.find(" -> ");
    return "GetKey " + line.substr(7, arrow - 7) + " " + line.substr(arrow + 4);
  }
  if (line.rfind("RecordStart ", 0) == 0) return line.substr(0, line.find(" -> "));
  if (line.rfind("RecordStop", 0) == 0) return "RecordStop";
  if (line == "ClearKeys" || line == "WaitPlayed" || line == "HangUp") return line;
  return "";
}

}  // namespace

void AnswerHostTest::SetUp() {
  char pattern[] = "/tmp/answer_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir = pattern;
  setenv("TZ", "UTC", 1);
  tzset();
  mkdir((dir + "/app").c_str(), 0755);
  setenv("ORVA_COMMON_APPDATA", (dir + "/app").c_str(), 1);
  ProfileResetForTest();
  PlatformUseVirtualClock(kAnswerTestNow, 1000000);
  HostConfig config;
  config.outputDir = dir + "/out";
  config.moduleDir = dir + "/modules";
  std::string error;
  host = HostCreate(config, &error);
  ASSERT_NE(host, nullptr) << error;
  HostAddLinkedModule(host, "answer.zrd", GetInfo, StartRequest, Start);
  std::string prompts;
  for (const char* label : kPromptLabels) {
    prompts += std::string("INSERT INTO [prompts] VALUES ('") + label + "', '" + label + "');\n";
  }
  Sql(prompts);
  Setting("boolNoMP3", "yes");
}

void AnswerHostTest::TearDown() {
  HostDestroy(host);
  PlatformUseRealClock();
  PlatformSetRandomSeed(0);
  ProfileResetForTest();
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

void AnswerHostTest::Sql(const std::string& sql) {
  std::string error;
  ASSERT_EQ(HostDbRunScript(HostDatabase(host), sql.c_str(), &error), 1) << error;
}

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
  Sql(std::string("INSERT INTO [answer] VALUES ('") + number + "', '" + pin + "', '', '" + greeting + "', '" +
      (pinAlways ? "yes" : "") + "', '" + (denyMsg ? "yes" : "") + "')");
}

void AnswerHostTest::Message(const char* mailbox, int64_t t, const char* record) {
  char sortid[16];
  snprintf(sortid, sizeof sortid, "%08x", ~static_cast<uint32_t>(t));
  Sql(std::string("INSERT INTO [logfile] VALUES ('u1', '") + sortid + "', '01.03.2024 10:00:00', '0301', '" +
      mailbox + "', '', '', 'Anrufbeantworter', '" + record + "', '', 'mp3')");
}

std::vector<std::string> AnswerHostTest::Rows(const std::string& sql, std::initializer_list<const char*> columns) {
  HostDb* db = HostDatabase(host);
  std::vector<std::string> rows;
  int32_t cursor = HostDbQuery(db, 0, sql.c_str());
  EXPECT_GE(cursor, 0) << sql;
  if (cursor < 0) return rows;
  while (HostDbFetch(db, cursor)) {
    std::string row;
    for (const char* column : columns) {
      if (!row.empty() || column != *columns.begin()) row += "|";
      const char* text = HostDbGetText(db, cursor, column);
      row += text ? text : "<null>";
    }
    rows.push_back(row);
  }
  HostDbCloseCursor(db, cursor);
  return rows;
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
    EXPECT_EQ(HostScriptAddLine(&hostCall.script, line, "", &error), 1) << error;
  }
  AnswerCallOutcome outcome;
  testing::internal::CaptureStderr();
  EXPECT_EQ(HostRunDialog(host, hostCall, &outcome.result), 1);
  std::string logText = testing::internal::GetCapturedStderr();
  for (const std::string& finding : outcome.result.findings) ADD_FAILURE() << "host finding: " << finding;

  size_t start = 0;
  while (start < logText.size()) {
    size_t end = logText.find('\n', start);
    if (end == std::string::npos) end = logText.size();
    std::string line = logText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 22 && line[0] == '[' && line[20] == ']') line.erase(0, 22);
    if (!line.empty()) outcome.log.push_back(line);
    start = end + 1;
  }

  std::vector<std::string> transcript = HostTranscript(host);
  std::string prefix = "[" + std::to_string(outcome.result.dialogId) + "] ";
  for (size_t i = transcriptSeen; i < transcript.size(); ++i) {
    const std::string& line = transcript[i];
    if (line.rfind(prefix, 0) != 0) continue;
    std::string event = Event(line.substr(prefix.size()));
    if (!event.empty()) outcome.events.push_back(event);
  }
  transcriptSeen = transcript.size();
  return outcome;
}

bool HasRun(const std::vector<std::string>& events, std::initializer_list<const char*> wanted) {
  std::vector<std::string> run(wanted.begin(), wanted.end());
  if (run.empty()) return true;
  for (size_t i = 0; i + run.size() <= events.size(); ++i) {
    bool match = true;
    for (size_t j = 0; j < run.size() && match; ++j) match = events[i + j] == run[j];
    if (match) return true;
  }
  return false;
}

size_t CountOf(const std::vector<std::string>& events, const std::string& item) {
  size_t count = 0;
  for (const std::string& event : events) count += event == item;
  return count;
}

size_t IndexOf(const std::vector<std::string>& events, const std::string& item, size_t from) {
  for (size_t i = from; i < events.size(); ++i) {
    if (events[i] == item) return i;
  }
  return events.size();
}

std::string Joined(const std::vector<std::string>& events) {
  std::string text;
  for (const std::string& event : events) text += event + "\n";
  return text;
}
