// The deadline of an exchange with the print server: a server that answers a byte a
// second is given up once the deadline passes, whether it is slow to tell the queue or
// to take the job; the deadline's setting and its bounds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include <cups/cups.h>

#include "fax/fax_print.h"
#include "platform/print_deadline.h"
#include "platform/print_queue_memory.h"
#include "platform/print_spooler.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/cups_print_fixture.h"
#include "tests/fax/support/fake_ipp_server.h"
#include "tests/fax/support/temp_folder.h"

namespace {

constexpr int kTestTimeout = 3;

class PrintDeadline : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVA_PRINT_TIMEOUT", std::to_string(kTestTimeout).c_str(), 1);
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(nullptr);
    PrintSpoolerReplace(nullptr);
    PrintQueueForgetAll();
  }
  void TearDown() override {
    server_.Stop();
    unsetenv("ORVA_PRINT_TIMEOUT");
  }
  // PrintDoc of a framed page on the slow server's queue: its result, its log lines
  // and the seconds it took.
  int Print(std::vector<std::string>* lines, double* seconds) {
    Bmp page = FramedPage();
    LogCapture log;
    auto start = std::chrono::steady_clock::now();
    int result = PrintDoc(&page, 1, "Fake", "Fax");
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *lines = log.Lines();
    BmpFree(&page);
    return result;
  }

  std::string socket_ = ProcessTempFolder() + "/slow-ipp.sock";
  FakeIppServer server_;
};

TEST_F(PrintDeadline, ALookupAnsweredAByteASecondEndsAtTheDeadline) {
  ASSERT_TRUE(server_.Start(socket_, FakeIppServer::Pace::kSlowAlways));
  std::vector<std::string> lines;
  double seconds = 0;
  EXPECT_EQ(Print(&lines, &seconds), 0);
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
  EXPECT_EQ(Print(&lines, &seconds), 0);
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
