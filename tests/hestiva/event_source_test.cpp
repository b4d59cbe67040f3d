// Loading the message library registers the event source once; events reported by
// the common library then carry the library's message texts.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/event_report.h"
#include "platform/event_sink.h"
#include "platform/message_table.h"
#include "platform/registry_store.h"

namespace {

// Checks, against a throwaway registry store and event log, that loading the message library
// writes the event source key and that reported events then carry the library's texts. The fixture
// points two environment variables at a fresh folder for each test, and the tests read the outcome
// back through the registry calls, the message table or the log file. Since registration runs
// during the load, a test that needs an existing key creates it before dlopen, and one that needs
// no key deletes it afterwards.
const char kKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\TELMORA";

class EventSource : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/orva-evt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Must be set before the test's dlopen, because the load itself writes to the store this
    // variable selects.
    setenv("ORVA_COMMON_APPDATA", (dir + "/machine").c_str(), 1);
    setenv("ORVA_EVENTLOG_FILE", (dir + "/events.log").c_str(), 1);
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

  // Loads the library (running its registration), then unloads it again.
  static int (*LoadAndGetInit(void*& handle))(const char*) {
    // The handle goes back through the reference, because the returned function is usable only
    // while the library stays loaded; the caller closes it last. If dlopen fails the result is
    // null and dlerror has the reason.
    handle = dlopen(ORVA_HESTIVA_LIB, RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<int (*)(const char*)>(dlsym(handle, "InitEventSource")) : nullptr;
  }

  std::string Events() {
    std::ifstream in(dir + "/events.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

std::string Value(const char* name, uint32_t* type = nullptr) {
  char buf[4096];
  uint32_t size = sizeof buf;
  if (!PlatformRegGetValue(RegRootLocalMachine, kKey, name, type, buf, &size)) return "<missing>";
  // Built from the returned size instead of stopping at the first zero byte, so a text keeps its
  // terminator and a number its zero bytes in the comparisons.
  return std::string(buf, size);
}

}  // namespace

TEST_F(EventSource, LoadRegistersTheLibraryInAFreshStore) {
  void* handle = nullptr;
  ASSERT_NE(LoadAndGetInit(handle), nullptr) << dlerror();
  char real[4096];
  // The store is expected to hold the resolved path, which differs from ORVA_HESTIVA_LIB when that
  // is relative or passes through a link.
  ASSERT_NE(realpath(ORVA_HESTIVA_LIB, real), nullptr);
  uint32_t type = 0;
  EXPECT_EQ(Value("EventMessageFile", &type), std::string(real) + '\0');
  EXPECT_EQ(type, RegTypeExpandSz);
  EXPECT_EQ(Value("CategoryMessageFile", &type), std::string(real) + '\0');
  // The number 7 as four little-endian bytes. The explicit length is needed because the string
  // constructor would otherwise stop after the first byte.
  EXPECT_EQ(Value("TypesSupported", &type), std::string("\x07\0\0\0", 4));
  EXPECT_EQ(type, RegTypeDword);
  EXPECT_EQ(Value("CategoryCount"), std::string("\x04\0\0\0", 4));
  dlclose(handle);
}

TEST_F(EventSource, AnExistingRegistrationStaysAsItIs) {
  ASSERT_EQ(PlatformRegCreateKey(RegRootLocalMachine, kKey), 1);
  // The size 10 is the nine characters of the path plus the terminating zero.
  ASSERT_EQ(PlatformRegSetValue(RegRootLocalMachine, kKey, "EventMessageFile", RegTypeExpandSz, "/other.so", 10), 1);
  void* handle = nullptr;
  int (*init)(const char*) = LoadAndGetInit(handle);
  ASSERT_NE(init, nullptr);
  // Finding a registration already in place counts as success, so the answer is 1 although the
  // path passed here is not written.
  EXPECT_EQ(init("/elsewhere/hestiva.so"), 1);
  EXPECT_EQ(Value("EventMessageFile"), std::string("/other.so\0", 10));
  // An existing registration is not topped up with the values it lacks.
  EXPECT_EQ(Value("TypesSupported"), "<missing>");
  dlclose(handle);
}

TEST_F(EventSource, InitEventSourceWritesItsPathOnlyIntoANewKey) {
  void* handle = nullptr;
  int (*init)(const char*) = LoadAndGetInit(handle);
  ASSERT_NE(init, nullptr);
  // Without this the key made by the load would still be there, and init would leave it alone
  // instead of writing the new path.
  ASSERT_EQ(PlatformRegDeleteKeyTree(RegRootLocalMachine, kKey), 1);  // undo the load's registration
  EXPECT_EQ(init("/opt/orva/hestiva.so"), 1);
  EXPECT_EQ(Value("EventMessageFile"), std::string("/opt/orva/hestiva.so\0", 21));
  EXPECT_EQ(Value("CategoryMessageFile"), std::string("/opt/orva/hestiva.so\0", 21));
  dlclose(handle);
}

TEST_F(EventSource, RegistrationFailsWhereTheStoreCannotBeWritten) {
  ASSERT_EQ(system(("touch '" + dir + "/file'").c_str()), 0);
  // A regular file stands where a parent folder is needed, so creation fails even for root, whom
  // permission bits would not stop.
  setenv("ORVA_COMMON_APPDATA", (dir + "/file/sub").c_str(), 1);
  void* handle = nullptr;
  int (*init)(const char*) = LoadAndGetInit(handle);  // loading still succeeds
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init("/x.so"), 0);
  dlclose(handle);
}

TEST_F(EventSource, MessageTableHoldsBothLanguages) {
  struct Row {
    uint32_t id;
    uint16_t lang;
    const char* text;
  } rows[] = {
      {0xC00203F5, MessageLanguageEnglish, "Error writing logfile:%1\r\n"},
      {0xC00203F5, MessageLanguageGerman, "Fehler beim Schreiben der Logdatei:%1\r\n"},
      {0x800203F3, MessageLanguageGerman, "Eine Anmeldung mit den angegebenen Benutzerdaten ist gescheitert: %1\r\n"},
      {0x400203EC, MessageLanguageEnglish, "The ORVA server was stopped for restart.\r\n"},
      {4, MessageLanguageGerman, "Allgemein\r\n"},
      {4, MessageLanguageEnglish, "Generic\r\n"},
  };
  for (const Row& r : rows) {
    std::string text;
    ASSERT_EQ(PlatformMessageText(ORVA_HESTIVA_LIB, r.id, r.lang, text), 1) << std::hex << r.id;
    // The table returns the raw text: %1 is still unfilled and the closing CR LF is kept. Both are
    // dealt with only when an event is reported.
    EXPECT_EQ(text, r.text);
  }
  std::string text;
  // An id next to a known one, but absent from the table, gives 0 instead of a neighbour's text.
  EXPECT_EQ(PlatformMessageText(ORVA_HESTIVA_LIB, 0xC00203F4, MessageLanguageEnglish, text), 0);
}

TEST_F(EventSource, ReportedEventsCarryTheTableText) {
  void* handle = nullptr;
  ASSERT_NE(LoadAndGetInit(handle), nullptr);
  EXPECT_EQ(ReportEventMessage(EventTypeError, 4, 0xC00203F5, "\n'/var/log/x.log'\n(5) Access is denied.\n"), 1);
  EXPECT_EQ(ReportEventMessage(EventTypeInformation, 1, 0x400203EA, nullptr), 1);
  std::string events = Events();
  std::string uid = std::to_string(getuid());
  // The event number is the low 16 bits of the id: 0xC00203F5 ends in 0x03F5, which is 1013. Line
  // breaks in the insertion appear as a backslash and n, so one event stays on one line; only the
  // last newline here is real.
  EXPECT_NE(events.find(" TELMORA Error category=Generic event=1013 id=0xC00203F5 user=S-1-22-1-" + uid +
                        ": Error writing logfile:\\n'/var/log/x.log'\\n(5) Access is denied.\\n\n"),
            std::string::npos)
      << events;
  // The null insertion text shows up as a question mark.
  EXPECT_NE(events.find(" TELMORA Information category=Server event=1002 id=0x400203EA user=S-1-22-1-" + uid +
                        ": The ORVA server was started:?\n"),
            std::string::npos)
      << events;
  dlclose(handle);
}

TEST_F(EventSource, UnreachableEventLogGivesZero) {
  setenv("ORVA_EVENTLOG_FILE", (dir + "/no/such/folder/events.log").c_str(), 1);
  EXPECT_EQ(ReportEventMessage(EventTypeError, 4, 0xC00203F5, "x"), 0);
  // Repeated so that a first failure cannot turn the next report into an apparent success.
  EXPECT_EQ(ReportEventMessage(EventTypeError, 4, 0xC00203F5, "x"), 0);
}
