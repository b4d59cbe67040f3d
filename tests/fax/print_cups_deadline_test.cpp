// The deadline of an exchange with the print server: a server that answers a byte a
// second is given up once the deadline passes, whether it is slow to tell the queue or
// to take the job; the deadline's setting and its bounds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/print_deadline.h"
#include "tests/fax/support/fake_ipp_print_test.h"

namespace {

constexpr int kTestTimeout = 3;

class PrintDeadline : public FakeIppPrintTest {
 protected:
  PrintDeadline() : FakeIppPrintTest("slow-ipp.sock", kTestTimeout) {}
};

TEST_F(PrintDeadline, ALookupAnsweredAByteASecondEndsAtTheDeadline) {
  ASSERT_TRUE(server_.Start(socket_, FakeIppServer::Pace::kSlowAlways));
  std::vector<std::string> lines;
  double seconds = 0;
  EXPECT_EQ(PrintFramedPage(&lines, &seconds), 0);
  EXPECT_LT(seconds, kTestTimeout + 2);
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "print error: CreateDC(): 1460 the print server did not answer within 3 s");
  EXPECT_EQ(server_.jobsTaken(), 0);
}

// The whole job arrived, the answer did not: the server may print it, and the failure
// says so.
TEST_F(PrintDeadline, AJobAnsweredAByteASecondEndsAtTheDeadlineAndMayStillPrint) {
  ASSERT_TRUE(server_.Start(socket_, FakeIppServer::Pace::kSlowJobs));
  std::vector<std::string> lines;
  double seconds = 0;
  EXPECT_EQ(PrintFramedPage(&lines, &seconds), 0);
  EXPECT_LT(seconds, kTestTimeout + 2);
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "print error: 1460 the print server did not answer within 3 s; the job may still print");
  EXPECT_EQ(server_.jobsTaken(), 1);
}

TEST(PrintTimeoutSetting, TakesWholeSecondsWithinItsBounds) {
  struct Case {
    const char* value;  // null: not set
    int seconds;
  } cases[] = {
      {nullptr, kPrintTimeoutDefault}, {"", kPrintTimeoutDefault},    {"5", 5},
      {"3600", 3600},                  {"0", kPrintTimeoutDefault},   {"3601", kPrintTimeoutDefault},
      {"-4", kPrintTimeoutDefault},    {"7s", kPrintTimeoutDefault},  {"ten", kPrintTimeoutDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("ORVA_PRINT_TIMEOUT", c.value, 1);
    } else {
      unsetenv("ORVA_PRINT_TIMEOUT");
    }
    EXPECT_EQ(PrintTimeoutSeconds(), c.seconds);
  }
  unsetenv("ORVA_PRINT_TIMEOUT");
}

}  // namespace
