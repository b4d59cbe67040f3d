// A fresh installation: a program and libhestiva.so in one folder, an empty registry
// store, no installation step that registered the event source. The program's first
// event registers the source itself and carries the table's text. Also the event of a
// system error code, and control bytes of an insertion text in the event's line.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/event_report.h"
#include "common/system.h"
#include "platform/event_sink.h"
#include "platform/registry_store.h"

namespace {

const char kKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\TELMORA";
const char kChildVariable[] = "ORVA_EVENT_CHILD";
const char kInsertion[] = "disk full \x1b[31mred\x7f\t\x01 end\r\n\xE4";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SelfPath() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  self[n] = 0;
  return self;
}

class EventSelfRegistration : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/orva-evtself-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
};

}  // namespace

// Run by the test below inside the installation folder: one event, nothing else.
TEST(EventChild, ReportsOneEvent) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run by EventSelfRegistration";
  EXPECT_EQ(ReportEventMessage(EventTypeError, 4, 0xC00203F5, kInsertion), 1);
}

TEST_F(EventSelfRegistration, AProgramBesideTheLibraryRegistersTheSourceWithItsFirstEvent) {
  if (getenv(kChildVariable)) GTEST_SKIP();
  std::string program = dir + "/install/program";
  ASSERT_EQ(system(("mkdir -p '" + dir + "/install' && cp '" + SelfPath() + "' '" + program + "' && cp '" +
                    ORVA_HESTIVA_LIB + "' '" + dir + "/install/libhestiva.so'")
                       .c_str()),
            0);
  std::string command = std::string(kChildVariable) + "=1 ORVA_COMMON_APPDATA='" + dir + "/machine' " +
                        "ORVA_EVENTLOG_FILE='" + dir + "/events.log' ASAN_OPTIONS=detect_leaks=0 '" + program +
                        "' --gtest_filter=EventChild.ReportsOneEvent >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0);

  std::string events = ReadAll(dir + "/events.log");
  EXPECT_NE(events.find(" TELMORA Error category=Generic event=1013 id=0xC00203F5 "), std::string::npos) << events;
  // The table's text with the insertion; every control byte escaped, Latin-1 kept.
  EXPECT_NE(events.find(": Error writing logfile:disk full \\x1B[31mred\\x7F\\t\\x01 end\\r\\n\xE4\n"),
            std::string::npos)
      << events;
  EXPECT_EQ(events.find('\x1b'), std::string::npos);

  setenv("ORVA_COMMON_APPDATA", (dir + "/machine").c_str(), 1);
  char value[PATH_MAX];
  uint32_t size = sizeof value;
  uint32_t type = 0;
  ASSERT_EQ(PlatformRegGetValue(RegRootLocalMachine, kKey, "EventMessageFile", &type, value, &size), 1);
  EXPECT_EQ(std::string(value), dir + "/install/libhestiva.so");
}

TEST_F(EventSelfRegistration, ASystemErrorReportsItsCodeAndText) {
  if (getenv(kChildVariable)) GTEST_SKIP();
  setenv("ORVA_COMMON_APPDATA", (dir + "/machine").c_str(), 1);
  setenv("ORVA_EVENTLOG_FILE", (dir + "/events.log").c_str(), 1);
  ASSERT_EQ(PlatformRegCreateKey(RegRootLocalMachine, kKey), 1);
  ASSERT_EQ(PlatformRegSetValue(RegRootLocalMachine, kKey, "EventMessageFile", RegTypeExpandSz, ORVA_HESTIVA_LIB,
                                static_cast<uint32_t>(strlen(ORVA_HESTIVA_LIB) + 1)),
            1);
  ReportEventError(EventTypeError, 4, 0xC00203F5, 5);
  char text[256];
  SystemErrorText(5, text, sizeof text);
  std::string events = ReadAll(dir + "/events.log");
  EXPECT_NE(events.find(": Error writing logfile:5 " + std::string(text)), std::string::npos) << events;
  unsetenv("ORVA_EVENTLOG_FILE");
}
