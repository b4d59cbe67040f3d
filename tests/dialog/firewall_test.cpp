// Firewall exceptions against the in-memory firewall, and without any firewall.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "dialog/framework/firewall.h"

namespace {

// Drives the firewall functions against a fake firewall that a test installs switched on or off,
// and checks both the returned 1 or 0 and the entries the fake holds. TearDown removes the fake,
// faults and entries must not reach the next test. Several tests also check the thread's COM
// apartment, which the calls have to leave as they found it. The last two tests need no firewall:
// they check the version probe of the HTTP library and the hex digit conversion.
class Firewall : public ::testing::Test {
 protected:
  void TearDown() override { PlatformFwFakeRemove(); }
};

}  // namespace

TEST_F(Firewall, NotAvailableWithoutAFirewall) {
  PlatformFwFakeRemove();
  int open = 0;
  EXPECT_EQ(FirewallAllowProgram("/usr/bin/orva", "ORVA"), 0);
  EXPECT_EQ(FirewallProgramAllowed("/usr/bin/orva"), 0);
  EXPECT_EQ(FirewallOpenPort(kFwProtocolTcp, 80, "web"), 0);
  EXPECT_EQ(FirewallPortOpen(kFwProtocolTcp, 80, &open), 0);
  EXPECT_EQ(FirewallTempPortOpen(8080, 1), 0);
  // A pointer that is not null to begin with, so the check for null below proves that the failed
  // call cleared it.
  FwProfile* profile = reinterpret_cast<FwProfile*>(1);
  EXPECT_EQ(FwGetProfile(&profile), kCoENotInitialized);  // no apartment on this thread
  EXPECT_EQ(profile, nullptr);
  EXPECT_EQ(FwProfileOpen(), nullptr);
  EXPECT_EQ(PlatformComMode(), 0);  // the failed open ended its apartment again
}

TEST_F(Firewall, OffChangesNothingAndSucceeds) {
  PlatformFwFakeInstall(false);
  EXPECT_EQ(FirewallAllowProgram("/usr/bin/orva", "ORVA"), 1);
  EXPECT_EQ(FirewallProgramAllowed("/usr/bin/orva"), 1);
  EXPECT_EQ(FirewallOpenPort(kFwProtocolTcp, 80, "web"), 1);
  // An empty name passes while the firewall is off; with the firewall on, the same kind of call
  // returns 0.
  EXPECT_EQ(FirewallOpenPort(kFwProtocolTcp, 80, ""), 1);
  EXPECT_EQ(FirewallClosePort(kFwProtocolTcp, 80), 1);
  // The calls above reported success without storing an entry.
  EXPECT_EQ(PlatformFwFakeEntryCount(), 0);
}

TEST_F(Firewall, ProgramsAndPortsWhileOn) {
  PlatformFwFakeInstall(true);
  EXPECT_EQ(FirewallProgramAllowed("/usr/bin/orva"), 0);  // not authorised counts as failure
  EXPECT_EQ(FirewallAllowProgram("/usr/bin/orva", "ORVA Server"), 1);
  EXPECT_EQ(FirewallProgramAllowed("/usr/bin/orva"), 1);
  EXPECT_TRUE(PlatformFwFakeProgramName(u"/usr/bin/orva") == u"ORVA Server");
  EXPECT_EQ(FirewallAllowProgram("/usr/bin/orva", "Renamed"), 1);  // already enabled: left alone
  EXPECT_TRUE(PlatformFwFakeProgramName(u"/usr/bin/orva") == u"ORVA Server");
  EXPECT_EQ(FirewallAllowProgram("/usr/bin/other", ""), 0);  // an empty name fails

  // Starts at -1 so that the 0 below must come from the call. The return value says whether the
  // query worked, and the output says whether the port is open.
  int open = -1;
  EXPECT_EQ(FirewallPortOpen(kFwProtocolTcp, 5060, &open), 1);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(FirewallOpenPort(kFwProtocolTcp, 5060, ""), 0);
  EXPECT_EQ(FirewallOpenPort(17, 5060, "sip"), 1);  // the caller's protocol passes through
  // Port 5060 was opened for protocol 17, so the same number under TCP still reads as closed: an
  // entry belongs to a protocol and a port together.
  EXPECT_EQ(FirewallPortOpen(kFwProtocolTcp, 5060, &open), 1);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(FirewallPortOpen(17, 5060, &open), 1);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(FirewallClosePort(17, 5060), 1);
  EXPECT_EQ(FirewallClosePort(17, 5060), 1);  // not open: nothing to do
  EXPECT_EQ(FirewallPortOpen(17, 5060, &open), 1);
  EXPECT_EQ(open, 0);
}

TEST_F(Firewall, ScopeFailureFailsAPortButNotAProgram) {
  PlatformFwFakeInstall(true);
  // Both scope calls are made to fail at once, so the different results below come from how the
  // two functions treat the same error.
  PlatformFwFakeFail(FwFakePortScope, kEAccessDenied);
  PlatformFwFakeFail(FwFakeProgramScope, kEAccessDenied);
  EXPECT_EQ(FirewallOpenPort(kFwProtocolTcp, 443, "web"), 0);
  EXPECT_EQ(FirewallAllowProgram("/usr/bin/orva", "ORVA"), 1);
  PlatformFwFakeFail(FwFakeAddPort, kEAccessDenied);
  EXPECT_EQ(FirewallTempPortOpen(8080, 1), 0);
}

TEST_F(Firewall, TemporaryExceptionOpensOnceAndCloses) {
  PlatformFwFakeInstall(true);
  EXPECT_EQ(FirewallTempPortOpen(8080, 1), 1);
  EXPECT_TRUE(PlatformFwFakePortName(8080, kFwProtocolTcp) == u"TELMORA Server");
  EXPECT_EQ(FirewallTempPortOpen(8080, 1), 0);  // already open
  EXPECT_EQ(FirewallTempPortClose(8080, 1), 1);
  // An empty name means that the fake has no entry for the port any more.
  EXPECT_TRUE(PlatformFwFakePortName(8080, kFwProtocolTcp).empty());
}

TEST_F(Firewall, ThreadInTheOtherApartmentModeKeepsIt) {
  PlatformFwFakeInstall(true);
  // The apartment mode belongs to a thread, so the multi-threaded case runs on a thread of its own
  // and the main thread stays without an apartment, as the last check confirms.
  std::thread([] {
    ASSERT_EQ(PlatformComInitialize(ComInitMultiThreaded), kSOk);
    EXPECT_EQ(FirewallOpenPort(kFwProtocolTcp, 9000, "x"), 1);
    int open = 0;
    EXPECT_EQ(FirewallPortOpen(kFwProtocolTcp, 9000, &open), 1);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(FirewallTempPortClose(9000, 0), 1);
    EXPECT_EQ(PlatformComMode(), 1);  // still multi-threaded
    PlatformComUninitialize();
    EXPECT_EQ(PlatformComMode(), 0);
  }).join();
  EXPECT_EQ(PlatformComMode(), 0);
}

TEST(HttpServerApi, ProbesTheLibrary) {
  setenv("ORVA_HTTPAPI_LIBRARY", "/nonexistent/HTTPAPI.dll", 1);
  EXPECT_EQ(HttpServerApiVersion(), 0);
  // The answer changes with the variable inside one process, so the probe must look at it again on
  // each call.
  setenv("ORVA_HTTPAPI_LIBRARY", ORVA_HTTPAPI_V1, 1);
  EXPECT_EQ(HttpServerApiVersion(), 1);
  setenv("ORVA_HTTPAPI_LIBRARY", ORVA_HTTPAPI_V2, 1);
  EXPECT_EQ(HttpServerApiVersion(), 2);
  unsetenv("ORVA_HTTPAPI_LIBRARY");
  EXPECT_EQ(HttpServerApiVersion(), 0);  // Linux has no such library
}

TEST(HexNibble, Digits) {
  // Characters that are not hex digits give 0, the same as '0'. The rows '/', ':', '@', '`', 'g'
  // and 'G' are neighbours of the digit and letter ranges and catch a bound that is off by one;
  // 0xC4 covers a byte above 127.
  struct Row {
    unsigned char ch;
    int want;
  } rows[] = {{'0', 0}, {'7', 7}, {'9', 9}, {'a', 10}, {'b', 11}, {'B', 11}, {'f', 15}, {'F', 15},
              {'g', 0}, {'G', 0}, {' ', 0}, {0xC4, 0}, {'/', 0}, {':', 0}, {'@', 0}, {'`', 0}};
  for (const Row& r : rows) EXPECT_EQ(HexNibble(r.ch), r.want) << r.ch;
}
